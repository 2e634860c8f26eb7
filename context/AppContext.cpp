/*
 * Creates, hands out and destroys the data module of one run.
 */
#include "context/AppContext.h"

#include "datastore/DataModule.h"
#include "platform/DesktopServices.h"

#include <stdexcept>

AppContext::AppContext(platform::DesktopServices &desktop)
    : m_desktop(desktop)
    , m_dbErrors(m_settings, desktop)
{
}

AppContext::~AppContext()
{
    // The module was given m_settings and m_dbErrors, so it must go while both still exist.
    m_dm.reset();
}

TDM &AppContext::createDataModule()
{
    m_dm = std::make_unique<TDM>(m_settings, m_dbErrors);
    return *m_dm;
}

TDM &AppContext::dm() const
{
    if (!m_dm)
        throw std::logic_error("the data module has not been created");
    return *m_dm;
}

#include "context/AppContext.h"

#include "datastore/DataModule.h"
#include "context/HostHooks.h"
#include "datastore/FrameworkHooks.h"
#include "platform/DesktopServices.h"

#include <stdexcept>

AppContext::AppContext(platform::DesktopServices &desktop)
    : m_desktop(desktop)
    , m_dbErrors(m_settings, desktop)
{
    m_previousDesktop = platform::setDesktop(&desktop);
}

AppContext::~AppContext()
{
    if (m_dm)
        RemoveHostHooks();
    m_dm.reset();
    platform::setDesktop(m_previousDesktop);
}

TDM &AppContext::createDataModule()
{
    if (m_dm)
        RemoveHostHooks();
    m_dm = std::make_unique<TDM>(m_settings, m_dbErrors);
    // The hooks reach the data module, so they are installed once it exists.
    InstallHostHooks(*m_dm);
    return *m_dm;
}

TDM &AppContext::dm() const
{
    if (!m_dm)
        throw std::logic_error("the data module has not been created");
    return *m_dm;
}

#pragma once
// AppContext: what one run of a program works with, owned by the program's main (the
// wizard) or by one rdrendo-cli command, and passed down to the dialogs, steps and
// commands: the shared settings record, the values of AppInfo.ini, the desktop
// services, the database error reporter and the data module. Nothing of it is
// process-wide: two contexts (two computers of a test) never see each other's records.

#include "config/AppInfo.h"
#include "config/SystemDef.h"
#include "datastore/DbErrorReporter.h"

#include <memory>

class TDM;
namespace platform {
class DesktopServices;
}

class AppContext {
public:
    explicit AppContext(platform::DesktopServices &desktop);
    ~AppContext();
    AppContext(const AppContext &) = delete;
    AppContext &operator=(const AppContext &) = delete;

    TSystemDef &settings() { return m_settings; }
    const TSystemDef &settings() const { return m_settings; }
    TAppInfoRec &appInfo() { return m_appInfo; }
    platform::DesktopServices &desktop() const { return m_desktop; }
    DbErrorReporter &dbErrors() { return m_dbErrors; }

    /// Creates the data module (the second start-up stage); it lives as long as the
    /// context. Creating it again replaces it.
    TDM &createDataModule();
    bool hasDataModule() const { return m_dm != nullptr; }
    /// The data module; createDataModule must have run.
    TDM &dm() const;

private:
    TSystemDef m_settings;
    TAppInfoRec m_appInfo;
    platform::DesktopServices &m_desktop;
    DbErrorReporter m_dbErrors;
    std::unique_ptr<TDM> m_dm;
};

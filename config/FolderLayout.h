#pragma once
// The folder layout and the per-computer settings read at start-up, and the
// operations on the local settings file (the data-server settings).

#include <QString>
#include <stdexcept>

struct TSystemDef;
struct TInstallationDef;

/// A start-up step failed; what() is the text to show (CP932-safe Japanese).
class EStartupError : public std::runtime_error {
public:
    explicit EStartupError(const QString &text)
        : std::runtime_error(text.toStdString()), m_text(text) {}
    const QString &text() const { return m_text; }

private:
    QString m_text;
};

/// The data root of the installation: homeDir (AppInfo.ini's HomeDir, whose "\" are
/// folder separators) below base, the all-users application data folder.
QString DataRootFolderOf(const QString &homeDir, const QString &base);

/// Fills the folder layout of def, creates the working folders and reads the
/// LOCAL section of the local settings file (written first when it does not exist).
/// Throws EStartupError with the text to show.
void PrepareFolders(TSystemDef &def);

/// Writes the whole initial local settings file (initialise) or the current
/// connection section only. False when the file could not be written.
bool WriteLocalSettings(TSystemDef &def, bool initialise);
/// CONNECT of APPLICATION (0 when absent or not a number, or when RunMode is not 0).
int ReadConnectKind(const TInstallationDef &def);
/// Stores n as CONNECT when n is below 3 and RunMode is 0.
void WriteConnectKind(const TInstallationDef &def, int n);
/// Reads the section of connection kind (0 LOCAL, 1 SERVER, 2 SBC) into def.
int LoadConnectionSection(TSystemDef &def, int kind);
void LoadConnectionSettings(TSystemDef &def, int kind);
/// Writes the initial local settings file (the settings dialog, not shown).
bool ShowServerSettings(TSystemDef &def);

/// Name of the local settings section of a connection kind.
QString ConnectionSectionName(int kind);

/// The default database user and password: one settings place, the file
/// "connection-defaults.ini" beside the program, or in the settings folder of an
/// installed program (platform/ProgramLayout.h) (section Database, keys User and
/// Password), each overridable by $RDRENDO_DB_USER / $RDRENDO_DB_PASSWORD (when not
/// empty).
struct ConnectionDefaults {
    QString user, password;
};
/// Reads them from the file of the program in def.ProgramFolder, at start-up. Throws EStartupError
/// naming the file when a value the environment does not give cannot be read there: the
/// file is missing or unreadable, or lacks the key. An empty value in the file counts.
ConnectionDefaults ReadConnectionDefaults(const TInstallationDef &def);
/// The same values beside the running program, read again where a connection section
/// lacks them (empty when unreadable: the start-up has refused that case).
QString DefaultDbUser();
QString DefaultDbPassword();

#pragma once
// Qt's own texts (standard buttons, the file dialog, input dialogs) in Japanese, as the
// rest of the program speaks: Qt's translation "qtbase_ja" from Qt's translations folder
// (Debian's qt6-translations-l10n).

/// Installs the Japanese translation of Qt into the running application. False when the
/// translation file is not installed (Qt's texts then stay English).
bool InstallQtTranslations();

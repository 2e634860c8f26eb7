#pragma once
// The stored form of a data set's data password (company registry, section
// "基本設定", keys "データパスワード" and "データパスワードV2").
//
// The password is sealed with XChaCha20-Poly1305 (libsodium's
// crypto_aead_xchacha20poly1305_ietf) under a 32-byte key of this installation. The
// key lives in one file, "datapass.key" in the data root folder, created on first use
// with random bytes and permissions 0600. The registry key name is bound to the sealed
// text as associated data, so a text copied under another key does not open. Stored
// form: "X1:" followed by base64 of nonce (24 bytes) and sealed bytes.

#include <QByteArray>
#include <QString>
#include <optional>

struct TInstallationDef;

namespace datastore {

/// The key file of this installation (empty when the data root folder is not set).
QString DataPasswordKeyFile(const TInstallationDef &settings);

/// The 32-byte key in path, created (0600, random) when the file does not exist.
/// Raises std::runtime_error when the file cannot be made or has the wrong size.
QByteArray LoadOrCreateDataPasswordKey(const QString &path);

/// The stored form of password under key, bound to label. An empty password gives an
/// empty text (no password).
QString SealDataPassword(const QString &password, const QByteArray &key, const QString &label);

/// The password of a stored text; an empty text gives an empty password; nothing when
/// the text is not of this form, was sealed under another key or label, or was changed.
std::optional<QString> OpenDataPassword(const QString &stored, const QByteArray &key, const QString &label);

} // namespace datastore

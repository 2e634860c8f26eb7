/*
 * Turns a password into a sealed text and back, and looks after the key file that both directions
 * depend on. A caller gets the path from DataPasswordKeyFile, hands it to
 * LoadOrCreateDataPasswordKey, and passes the resulting bytes with a label to SealDataPassword or
 * OpenDataPassword. Key and label must be the same in both directions. Nothing is cached between
 * calls, so the key file is the only lasting state here.
 */
#include "datastore/DataPasswordCipher.h"

#include "config/SystemDef.h"
#include "platform/Environment.h"

#include <QFile>
#include <sodium.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace datastore {

namespace {

const QByteArray kPrefix = QByteArrayLiteral("X1:");
constexpr size_t kKeyBytes = crypto_aead_xchacha20poly1305_ietf_KEYBYTES;
constexpr size_t kNonceBytes = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;

void ensureSodium()
{
    // sodium_init returns 1 when the library is already initialised, so only a negative result is
    // a failure and repeated calls do no harm.
    if (sodium_init() < 0)
        throw std::runtime_error("libsodium could not be initialised");
}

std::runtime_error keyError(const QString &path, const char *what)
{
    // Both placeholders are filled in one arg call, so a path that itself contains "%2" is not
    // expanded again.
    return std::runtime_error(QStringLiteral("データパスワードの鍵ファイル(%1)%2")
                                  .arg(path, QString::fromUtf8(what))
                                  .toStdString());
}

QByteArray readKey(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw keyError(path, "を読めません。");
    // One byte more than the key is requested so that an overlong file shows: a file of 40 bytes
    // yields 33 here and is refused, as is one of 31.
    const QByteArray key = f.read(kKeyBytes + 1);
    if (size_t(key.size()) != kKeyBytes)
        throw keyError(path, "の長さが正しくありません。");
    return key;
}

} // namespace

QString DataPasswordKeyFile(const TInstallationDef &settings)
{
    // An empty root stays an empty path, which LoadOrCreateDataPasswordKey refuses; joining it
    // would name a file outside the data root.
    const QString &root = settings.DataRootFolder;
    return root.isEmpty() ? QString() : platform::joinPath(root, QStringLiteral("datapass.key"));
}

QByteArray LoadOrCreateDataPasswordKey(const QString &path)
{
    ensureSodium();
    if (path.isEmpty())
        throw std::runtime_error("データパスワードの鍵ファイルの場所が決まっていません。");
    const QByteArray native = QFile::encodeName(path);
    // O_EXCL: of two processes creating the key at once, one writes it and the other
    // reads what was written.
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    // Only EEXIST means that a key is already there. An existing file is read and never replaced,
    // even when its length is wrong, because texts sealed under it could no longer be opened with
    // a new key.
    if (fd < 0) {
        if (errno != EEXIST)
            throw keyError(path, "を作成できません。");
        return readKey(path);
    }
    unsigned char key[kKeyBytes];
    randombytes_buf(key, sizeof key);
    // The key must be on disk before it is handed out; otherwise a power failure could leave a
    // stored password whose key is gone. A short write counts as a failure too.
    const bool written = ::write(fd, key, sizeof key) == ssize_t(sizeof key) && ::fsync(fd) == 0;
    ::close(fd);
    QByteArray result(reinterpret_cast<const char *>(key), sizeof key);
    sodium_memzero(key, sizeof key);
    // A partly written file is removed, since the next call would meet EEXIST and then fail on its
    // length each time.
    if (!written) {
        ::unlink(native.constData());
        throw keyError(path, "を書き込めません。");
    }
    return result;
}

QString SealDataPassword(const QString &password, const QByteArray &key, const QString &label)
{
    ensureSodium();
    if (password.isEmpty())
        return {};
    // The library reads 32 bytes through a bare pointer, so the length has to be checked here.
    if (size_t(key.size()) != kKeyBytes)
        throw std::invalid_argument("data password key of the wrong size");
    const QByteArray plain = password.toUtf8();
    const QByteArray ad = label.toUtf8();
    // Room for nonce, text and 16-byte tag: a password of 8 bytes takes 24 + 8 + 16 = 48 bytes,
    // which is 64 characters of base64 and 67 with the prefix.
    QByteArray out(kNonceBytes + plain.size() + crypto_aead_xchacha20poly1305_ietf_ABYTES, Qt::Uninitialized);
    auto *nonce = reinterpret_cast<unsigned char *>(out.data());
    // A new random nonce for each call makes the same password give a different text every time,
    // so stored texts cannot be compared for equality.
    randombytes_buf(nonce, kNonceBytes);
    unsigned long long sealedLength = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(
        nonce + kNonceBytes, &sealedLength, reinterpret_cast<const unsigned char *>(plain.constData()),
        plain.size(), reinterpret_cast<const unsigned char *>(ad.constData()), ad.size(), nullptr, nonce,
        reinterpret_cast<const unsigned char *>(key.constData()));
    out.resize(qsizetype(kNonceBytes + sealedLength));
    return QString::fromLatin1(kPrefix + out.toBase64());
}

std::optional<QString> OpenDataPassword(const QString &stored, const QByteArray &key, const QString &label)
{
    ensureSodium();
    const QString trimmed = stored.trimmed();
    // An empty password and a refusal are different results: callers must test the optional before
    // they look at the string.
    if (trimmed.isEmpty())
        return QString();
    const QByteArray text = trimmed.toLatin1();
    if (!text.startsWith(kPrefix) || size_t(key.size()) != kKeyBytes)
        return std::nullopt;
    const auto decoded = QByteArray::fromBase64Encoding(text.mid(kPrefix.size()), QByteArray::AbortOnBase64DecodingErrors);
    // At least 24 + 16 = 40 bytes are needed; with fewer, the length passed to the decryption
    // below would lack a full tag or wrap around.
    if (!decoded || size_t(decoded.decoded.size()) < kNonceBytes + crypto_aead_xchacha20poly1305_ietf_ABYTES)
        return std::nullopt;
    const QByteArray &bytes = decoded.decoded;
    const auto *nonce = reinterpret_cast<const unsigned char *>(bytes.constData());
    const QByteArray ad = label.toUtf8();
    // The buffer is 16 bytes longer than the password because the tag is still counted: 48 stored
    // bytes give 24 here, and the resize after decryption cuts them to 8.
    QByteArray plain(bytes.size() - qsizetype(kNonceBytes), Qt::Uninitialized);
    unsigned long long plainLength = 0;
    // The tag covers the sealed bytes and the label, so a wrong key, another label and altered
    // bytes all end here and cannot be told apart.
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(
            reinterpret_cast<unsigned char *>(plain.data()), &plainLength, nullptr, nonce + kNonceBytes,
            bytes.size() - kNonceBytes, reinterpret_cast<const unsigned char *>(ad.constData()), ad.size(), nonce,
            reinterpret_cast<const unsigned char *>(key.constData()))
        != 0)
        return std::nullopt;
    plain.resize(qsizetype(plainLength));
    return QString::fromUtf8(plain);
}

} // namespace datastore

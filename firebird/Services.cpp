/*
 * Runs maintenance tasks through the Firebird services API over one service handle, which attach
 * opens and the tasks share. A task fills a parameter block, starts the service and then reads its
 * output until the service ends, so these calls block until the work is done. The list of attached
 * databases is different: it is a single information query with no service started. Without an
 * attachment the tasks and that query throw.
 */
#include "firebird/Services.h"
#include "firebird/FbApi.h"

#include "platform/Cp932.h"

#include <QStringDecoder>

using namespace Firebird;

namespace rdr::fb {

using namespace detail;

namespace {

// Tries UTF-8 first and takes the bytes as CP932 when they are not valid UTF-8. Stateless makes a
// character cut off at the end count as an error instead of being kept for a next call. The text
// must be built before hasError is asked, because the conversion runs only then.
QString decodeOutput(QByteArrayView bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString s = utf8(bytes);
    return utf8.hasError() ? cp932::decode(bytes) : s;
}

// Lengths arrive low byte first: the bytes 0x2C 0x01 give 0x012C, that is 300.
unsigned readLength(const unsigned char *p)
{
    return unsigned(p[0]) | (unsigned(p[1]) << 8);
}

} // namespace

struct ServiceManager::Impl
{
    FbRef<IService> service;

    // Also runs when a manager is move-assigned over, since that destroys its old Impl. A
    // destructor must not throw, so the outcome of the detach stays in the local status.
    ~Impl() { detachQuietly(); }
    void detachQuietly() noexcept
    {
        if (!service)
            return;
        CheckStatus status;
        service.endQuietly(status, [&](IService *s) { s->detach(&status); });
    }

    IService *require() const
    {
        if (!service)
            throw FbError::client(isc_bad_svc_handle, QStringLiteral("The services manager is not attached"));
        return service.get();
    }

    // Returns once the service is running, not when it has finished; callers follow it with
    // drainOutput to wait for the end.
    void start(Xpb &spb)
    {
        IService *svc = require();
        guarded([&] {
            ThrowStatus status;
            svc->start(&status, spb.length(), spb.buffer());
        });
    }

    /// Reads the output of the running service line by line until it ends.
    QStringList drainOutput(const ServiceLineSink &onLine = {})
    {
        IService *svc = require();
        QStringList lines;
        // This item asks for one line per query, hence the loop.
        const unsigned char items[] = {isc_info_svc_line};
        std::vector<unsigned char> buffer(16384);
        for (;;) {
            guarded([&] {
                ThrowStatus status;
                svc->query(&status, 0, nullptr, sizeof items, items, unsigned(buffer.size()), buffer.data());
            });
            const unsigned char *p = buffer.data();
            // A reply is the item byte, two length bytes and then the text, which therefore starts
            // at offset 3.
            if (*p != isc_info_svc_line)
                break;
            const unsigned len = readLength(p + 1);
            if (len == 0)
                break; // the service has finished
            lines << decodeOutput(QByteArrayView(reinterpret_cast<const char *>(p + 3), qsizetype(len)));
            // The sink runs on the calling thread between two queries, so a slow one delays the
            // reading, and an exception from it ends the reading early.
            if (onLine)
                onLine(lines.last());
        }
        return lines;
    }
};

ServiceManager::ServiceManager()
    : m_impl(std::make_unique<Impl>())
{
}

ServiceManager::~ServiceManager() = default;
// Moving leaves the source without an Impl: afterwards it may only be destroyed or assigned to.
ServiceManager::ServiceManager(ServiceManager &&) noexcept = default;
ServiceManager &ServiceManager::operator=(ServiceManager &&) noexcept = default;

void ServiceManager::attach(const QString &host, const ConnectParams &params)
{
    // An earlier attachment is given up first; if that detach throws, no new one is made.
    detach();
    // An empty host gives "service_mgr", and the host "srv" gives "srv:service_mgr".
    const QByteArray name = (host.isEmpty() ? QStringLiteral("service_mgr") : host + QStringLiteral(":service_mgr")).toUtf8();
    guarded([&] {
        ThrowStatus status;
        Xpb spb(IXpbBuilder::SPB_ATTACH);
        // Announces that the strings in this block are UTF-8, the form in which they are added
        // below.
        spb.tag(isc_spb_utf8_filename);
        // Empty values are left out of the block rather than sent as empty strings.
        if (!params.user.isEmpty())
            spb.string(isc_spb_user_name, params.user.toUtf8());
        if (!params.password.isEmpty())
            spb.string(isc_spb_password, params.password.toUtf8());
        if (!params.role.isEmpty())
            spb.string(isc_spb_sql_role_name, params.role.toUtf8());
        m_impl->service.reset(dispatcher()->attachServiceManager(&status, name.constData(), spb.length(), spb.buffer()));
    });
}

void ServiceManager::detach()
{
    if (!m_impl->service)
        return;
    guarded([&] {
        ThrowStatus status;
        m_impl->service.end([&](IService *s) { s->detach(&status); });
    });
}

bool ServiceManager::isAttached() const
{
    return bool(m_impl->service);
}

QStringList ServiceManager::validate(const QString &database)
{
    Xpb spb(IXpbBuilder::SPB_START);
    spb.tag(isc_action_svc_repair);
    spb.string(isc_spb_dbname, database.toUtf8());
    // isc_spb_rpr_check_db is the flag that keeps the validation from changing the file; the full
    // flag extends the check to record fragments.
    spb.integer(isc_spb_options, isc_spb_rpr_validate_db | isc_spb_rpr_check_db | isc_spb_rpr_full
                                     | isc_spb_rpr_ignore_checksum);
    m_impl->start(spb);
    return m_impl->drainOutput();
}

QStringList ServiceManager::backup(const QString &database, const QString &backupFile, const BackupOptions &options)
{
    Xpb spb(IXpbBuilder::SPB_START);
    spb.tag(isc_action_svc_backup);
    spb.string(isc_spb_dbname, database.toUtf8());
    spb.string(isc_spb_bkp_file, backupFile.toUtf8());
    // The options are bits of one integer, which is sent even when none is set.
    int flags = options.ignoreChecksums ? isc_spb_bkp_ignore_checksums : 0;
    if (options.ignoreLimbo)
        flags |= isc_spb_bkp_ignore_limbo;
    if (options.noGarbageCollect)
        flags |= isc_spb_bkp_no_garbage_collect;
    if (options.nonTransportable)
        flags |= isc_spb_bkp_non_transportable;
    spb.integer(isc_spb_options, flags);
    // Without this tag the service reports no progress, so onLine has little or nothing to
    // receive.
    if (options.verbose)
        spb.tag(isc_spb_verbose);
    m_impl->start(spb);
    return m_impl->drainOutput(options.onLine);
}

QStringList ServiceManager::restore(const QString &backupFile, const QString &database, const RestoreOptions &options)
{
    Xpb spb(IXpbBuilder::SPB_START);
    spb.tag(isc_action_svc_restore);
    spb.string(isc_spb_bkp_file, backupFile.toUtf8());
    spb.string(isc_spb_dbname, database.toUtf8());
    // Exactly one of the two modes is set. With create, the restore fails when the database file
    // already exists.
    int flags = options.replace ? isc_spb_res_replace : isc_spb_res_create;
    if (options.deactivateIndexes)
        flags |= isc_spb_res_deactivate_idx;
    spb.integer(isc_spb_options, flags);
    // Zero is not sent, which leaves the choice to the service; the same holds for the page size.
    if (options.pageBuffers > 0)
        spb.integer(isc_spb_res_buffers, options.pageBuffers);
    if (options.pageSize > 0)
        spb.integer(isc_spb_res_page_size, options.pageSize);
    if (options.verbose)
        spb.tag(isc_spb_verbose);
    m_impl->start(spb);
    return m_impl->drainOutput(options.onLine);
}

void ServiceManager::shutDown(const QString &database)
{
    Xpb spb(IXpbBuilder::SPB_START);
    spb.tag(isc_action_svc_properties);
    spb.string(isc_spb_dbname, database.toUtf8());
    spb.byte(isc_spb_prp_shutdown_mode, isc_spb_prp_sm_full);
    // Wait for no attachment to end: with anybody attached the shutdown fails at once.
    spb.integer(isc_spb_prp_attachments_shutdown, 0);
    m_impl->start(spb);
    // The output is dropped, but reading it to the end is what makes this call wait for the state
    // change.
    m_impl->drainOutput();
}

void ServiceManager::bringOnline(const QString &database)
{
    Xpb spb(IXpbBuilder::SPB_START);
    spb.tag(isc_action_svc_properties);
    spb.string(isc_spb_dbname, database.toUtf8());
    // The mode names the state to reach: normal lifts the full shutdown made by shutDown.
    spb.byte(isc_spb_prp_online_mode, isc_spb_prp_sm_normal);
    m_impl->start(spb);
    m_impl->drainOutput();
}

QStringList ServiceManager::attachedDatabases()
{
    IService *svc = m_impl->require();
    const unsigned char items[] = {isc_info_svc_svr_db_info};
    std::vector<unsigned char> buffer(32000); // lengths travel as 16 bits
    guarded([&] {
        ThrowStatus status;
        svc->query(&status, 0, nullptr, sizeof items, items, unsigned(buffer.size()), buffer.data());
    });
    QStringList names;
    const unsigned char *p = buffer.data();
    const unsigned char *end = p + buffer.size();
    // The reply opens with the requested item; stepping over it puts p on the first entry.
    if (*p++ != isc_info_svc_svr_db_info)
        throw FbError::client(isc_random, QStringLiteral("Unexpected reply to the attached-database query"));
    while (p < end && *p != isc_info_flag_end && *p != isc_info_end) {
        const unsigned char item = *p++;
        if (item == isc_spb_dbname) {
            // A name is stored as two length bytes and its text, so with its item byte a 12-byte
            // name takes 15 bytes.
            const unsigned len = readLength(p);
            p += 2;
            names << decodeOutput(QByteArrayView(reinterpret_cast<const char *>(p), qsizetype(len)));
            p += len;
        } else if (item == isc_spb_num_att || item == isc_spb_num_db) {
            // Both counts are four-byte numbers; they are skipped because only the names are
            // wanted.
            p += 4;
        } else {
            // The width of an unknown item is not known either, so the entries after it could not
            // be found.
            throw FbError::client(isc_random, QStringLiteral("Unexpected item %1 in the attached-database reply").arg(item));
        }
    }
    return names;
}

} // namespace rdr::fb

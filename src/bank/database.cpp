#include "bank/database.h"

#include "bank/accessbank.h"
#include "bank/settings.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sqlite3.h>

#include <map>
#include <vector>
#include <utility>

// The headers of the SQLCipher package do not declare the codec functions unless SQLITE_HAS_CODEC
// is defined; the library exports them all the same.
extern "C" int sqlite3_key(sqlite3 *db, const void *key, int keyLength);

namespace bank {

namespace {

constexpr int kSaltLength = 16;
constexpr int kKeyLength = 32;
// The bank's key derivation: PBKDF2-HMAC-SHA1, 64000 rounds, over the file's salt.
constexpr int kKdfIterations = 64000;
constexpr int kPageSize = 1024;
constexpr int kBusyTimeoutMs = 10000;
// SQLITE_READONLY_DIRECTORY, which the SQLite inside SQLCipher 3.4 does not name yet.
constexpr int kReadOnlyDirectory = SQLITE_READONLY | (6 << 8);

// Deriving the key is by design slow (tens of milliseconds). Every window opens its own
// connection, so the derived key is kept for the life of the process, per password and salt, and
// handed to SQLCipher in its raw-key form.
QByteArray derivedKey(const QString &password, const QByteArray &salt)
{
    static QMutex mutex;
    static std::map<std::pair<QByteArray, QByteArray>, QByteArray> cache;

    const QByteArray secret = password.toUtf8();
    QMutexLocker lock(&mutex);
    auto key = std::make_pair(secret, salt);
    if (auto found = cache.find(key); found != cache.end())
        return found->second;

    QByteArray derived(kKeyLength, '\0');
    if (PKCS5_PBKDF2_HMAC_SHA1(secret.constData(), int(secret.size()),
                               reinterpret_cast<const unsigned char *>(salt.constData()),
                               int(salt.size()), kKdfIterations, kKeyLength,
                               reinterpret_cast<unsigned char *>(derived.data()))
        != 1)
        return {};
    cache.emplace(std::move(key), derived);
    return derived;
}

// Keys a connection and sets the bank's file format on it, before its first page is read. The
// format is SQLCipher 3's (1024-byte pages, an HMAC-SHA1 on every page, keys derived with
// PBKDF2-HMAC-SHA1 in 64000 rounds), which SQLCipher 3.4 and 4.x both read, whatever the linked
// library's defaults: 4.x would write 4096-byte pages with SHA-512, which 3.4 cannot open. 4.x also
// derives the page HMAC's key from a raw key with its KDF's hash, so its two algorithms are set
// even though the key is handed over raw. 3.x has no pragmas for the algorithms: they are SHA-1
// there. Every setting is read back, so a library that does not take one is refused rather than
// left to write another format.
Status keyWithBankFormat(sqlite3 *db, const QByteArray &rawKey)
{
    if (sqlite3_key(db, rawKey.constData(), int(rawKey.size())) != SQLITE_OK)
        return Status::failure(QStringLiteral("SQLCipher did not take the key"));

    auto pragma = [db](const char *sql) -> QByteArray {
        sqlite3_stmt *stmt = nullptr;
        QByteArray value;
        if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
            value = reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0));
        sqlite3_finalize(stmt);
        return value;
    };
    const QByteArray version = pragma("PRAGMA cipher_version");
    const int major = version.left(version.indexOf('.')).toInt();
    if (major < 3)
        return Status::failure(QStringLiteral("the SQLite library in use has no SQLCipher encryption"));

    std::vector<std::pair<const char *, QByteArray>> settings = {
        {"cipher_page_size", QByteArray::number(kPageSize)},
        {"kdf_iter", QByteArray::number(kKdfIterations)},
        {"cipher_use_hmac", "1"},
    };
    if (major >= 4) {
        settings.emplace_back("cipher_hmac_algorithm", "HMAC_SHA1");
        settings.emplace_back("cipher_kdf_algorithm", "PBKDF2_HMAC_SHA1");
    }
    for (const auto &[name, value] : settings) {
        const QByteArray set = QByteArray("PRAGMA ") + name + " = " + value;
        pragma(set.constData());
        const QByteArray get = QByteArray("PRAGMA ") + name;
        if (const QByteArray now = pragma(get.constData()); now != value)
            return Status::failure(QStringLiteral("SQLCipher %1 keeps %2 at '%3', not at the bank's '%4'")
                                       .arg(QString::fromUtf8(version), QString::fromUtf8(name),
                                            QString::fromUtf8(now), QString::fromUtf8(value)));
    }
    return Status::success();
}

// Messages name the file by its full path, so a user can find it whatever the working directory.
QString describePath(const QString &path)
{
    return QStringLiteral("the question bank '%1'").arg(QFileInfo(path).absoluteFilePath());
}

// Looks at the first bytes of a file to tell a person what it is when SQLCipher cannot read it.
QString recogniseForeignFile(const QByteArray &head)
{
    if (looksLikeAccessFile(head))
        return QStringLiteral("it is an old Access database; start Tollvane in its folder and answer Yes to "
                              "convert it, or convert it with kestrum-bank import");
    if (head.startsWith(QByteArray("SQLite format 3\0", 16)))
        return QStringLiteral("it is a plain SQLite database, not an encrypted question bank");
    return {};
}

// SQLite says "attempt to write a readonly database" whether the file is read-only, was replaced
// under the program or (from SQLite 3.22, as in SQLCipher 4) its folder refuses the journal that a
// write needs; older versions say "unable to open database file" for the folder. A person needs to
// know which.
QString errorText(sqlite3 *db)
{
    if (!db)
        return QStringLiteral("out of memory");
    const QString folderReadOnly = QStringLiteral(
        "the folder it is in is read-only, so the journal that a change needs cannot be made there");
    switch (sqlite3_extended_errcode(db)) {
    case SQLITE_READONLY_DBMOVED:
        return QStringLiteral("the file was replaced, moved or deleted while the program had it open");
    case SQLITE_READONLY:
        return QStringLiteral("the file is read-only");
    case kReadOnlyDirectory:
        return folderReadOnly;
    case SQLITE_CANTOPEN: {
        const char *file = sqlite3_db_filename(db, "main");
        const QFileInfo folder(file && *file ? QFileInfo(QFile::decodeName(file)).absolutePath() : QString());
        if (folder.exists() && !folder.isWritable())
            return folderReadOnly;
        break;
    }
    default:
        break;
    }
    return QString::fromUtf8(sqlite3_errmsg(db));
}

} // namespace

Expected<std::shared_ptr<Database>> Database::open(const QString &path, const QString &password,
                                                   Mode mode)
{
    const QFileInfo info(path);
    const QString where = describePath(path);
    // Without a password SQLCipher would read and write a plain SQLite file.
    if (Status usable = checkBankPassword(password); !usable)
        return Status::failure(QStringLiteral("Cannot open %1: %2").arg(where, usable.message()));
    QByteArray head;
    if (mode != Mode::Create) {
        if (!info.exists())
            return Status::failure(QStringLiteral("Cannot open %1: the file does not exist.").arg(where));
        if (info.isDir())
            return Status::failure(
                QStringLiteral("Cannot open %1: it is a folder, not a file.").arg(where));
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return Status::failure(QStringLiteral("Cannot open %1: %2.").arg(where, file.errorString()));
        head = file.read(100);
        if (head.isEmpty())
            return Status::failure(QStringLiteral("Cannot open %1: the file is empty.").arg(where));
        if (const QString foreign = recogniseForeignFile(head); !foreign.isEmpty())
            return Status::failure(QStringLiteral("Cannot open %1: %2.").arg(where, foreign));
        if (head.size() < kSaltLength)
            return Status::failure(
                QStringLiteral("Cannot open %1: the file is too short to be a question bank.").arg(where));
    }

    int flags = SQLITE_OPEN_READWRITE;
    if (mode == Mode::ReadOnly)
        flags = SQLITE_OPEN_READONLY;
    else if (mode == Mode::Create)
        flags |= SQLITE_OPEN_CREATE;

    sqlite3 *raw = nullptr;
    const QByteArray encodedPath = QFile::encodeName(path);
    const int rc = sqlite3_open_v2(encodedPath.constData(), &raw, flags, nullptr);
    std::shared_ptr<Database> db(new Database(raw, path));
    if (rc != SQLITE_OK)
        return Status::failure(QStringLiteral("Cannot open %1: %2.").arg(where, db->lastError()));

    sqlite3_busy_timeout(raw, kBusyTimeoutMs);
    sqlite3_extended_result_codes(raw, 1);

    if (mode == Mode::Create) {
        // A new file gets its salt here rather than from SQLCipher, with the key derived from it
        // as SQLCipher would: the file is the same, and the key is kept for the opens that follow
        // (a writer's check reads what it wrote).
        QByteArray salt(kSaltLength, '\0');
        if (RAND_bytes(reinterpret_cast<unsigned char *>(salt.data()), kSaltLength) != 1)
            return Status::failure(QStringLiteral("Cannot create %1: no random salt.").arg(where));
        const QByteArray key = derivedKey(password, salt);
        if (key.isEmpty())
            return Status::failure(QStringLiteral("Cannot create %1: the key could not be derived.").arg(where));
        const QByteArray rawKey = "x'" + key.toHex() + salt.toHex() + "'";
        if (Status keyed = keyWithBankFormat(raw, rawKey); !keyed)
            return Status::failure(QStringLiteral("Cannot create %1: %2.").arg(where, keyed.message()));
    } else {
        const QByteArray key = derivedKey(password, head.left(kSaltLength));
        if (key.isEmpty())
            return Status::failure(QStringLiteral("Cannot open %1: the key could not be derived.").arg(where));
        const QByteArray rawKey = "x'" + key.toHex() + "'";
        if (Status keyed = keyWithBankFormat(raw, rawKey); !keyed)
            return Status::failure(QStringLiteral("Cannot open %1: %2.").arg(where, keyed.message()));
    }

    // SQLCipher only finds out whether the key is right when it reads the first page.
    auto probe = db->prepare(QStringLiteral("SELECT count(*) FROM sqlite_master"));
    if (!probe || probe.value().step() != Statement::Step::Row) {
        const QString reason = (sqlite3_errcode(raw) & 0xff) == SQLITE_NOTADB
            ? QStringLiteral("the password is wrong, or the file is damaged or not a question bank")
            : db->lastError();
        return Status::failure(QStringLiteral("Cannot read %1: %2.").arg(where, reason));
    }
    return db;
}

Database::~Database()
{
    if (m_db)
        sqlite3_close_v2(m_db);
}

QString Database::describe() const
{
    return describePath(m_path);
}

QString Database::lastError() const
{
    return errorText(m_db);
}

Status Database::exec(const QString &sql)
{
    if (sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK)
        return Status::success();
    return Status::failure(lastError());
}

Expected<Statement> Database::prepare(const QString &sql)
{
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt *stmt = nullptr;
    const char *tail = nullptr;
    if (sqlite3_prepare_v2(m_db, text.constData(), int(text.size()), &stmt, &tail) != SQLITE_OK) {
        sqlite3_finalize(stmt);
        return Status::failure(lastError());
    }
    if (!stmt)
        return Status::failure(QStringLiteral("the statement is empty"));
    return Statement(stmt, m_db);
}

QString Database::tableName(const QString &name)
{
    auto stmt = prepare(QStringLiteral(
        "SELECT name FROM sqlite_master WHERE type IN ('table','view') AND name = ?1 COLLATE NOCASE"));
    if (!stmt || !stmt.value().bind(1, name) || stmt.value().step() != Statement::Step::Row)
        return {};
    return stmt.value().value(0).toString();
}

bool Database::hasTable(const QString &name)
{
    return !tableName(name).isEmpty();
}

Statement::Statement(Statement &&other) noexcept
    : m_stmt(std::exchange(other.m_stmt, nullptr)), m_db(other.m_db)
{
}

Statement &Statement::operator=(Statement &&other) noexcept
{
    if (this != &other) {
        sqlite3_finalize(m_stmt);
        m_stmt = std::exchange(other.m_stmt, nullptr);
        m_db = other.m_db;
    }
    return *this;
}

Statement::~Statement()
{
    sqlite3_finalize(m_stmt);
}

Status Statement::bind(int index, const QVariant &value)
{
    int rc = SQLITE_OK;
    if (!value.isValid() || value.isNull()) {
        rc = sqlite3_bind_null(m_stmt, index);
    } else {
        switch (value.typeId()) {
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
            rc = sqlite3_bind_int64(m_stmt, index, value.toLongLong());
            break;
        case QMetaType::Double:
            rc = sqlite3_bind_double(m_stmt, index, value.toDouble());
            break;
        case QMetaType::QByteArray: {
            const QByteArray bytes = value.toByteArray();
            rc = sqlite3_bind_blob(m_stmt, index, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
            break;
        }
        default: {
            const QByteArray text = value.toString().toUtf8();
            rc = sqlite3_bind_text(m_stmt, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
            break;
        }
        }
    }
    return rc == SQLITE_OK ? Status::success() : Status::failure(lastError());
}

Status Statement::bindText(int index, const QByteArray &utf8)
{
    const int rc = utf8.isNull() ? sqlite3_bind_null(m_stmt, index)
                                 : sqlite3_bind_text(m_stmt, index, utf8.constData(), int(utf8.size()), SQLITE_STATIC);
    return rc == SQLITE_OK ? Status::success() : Status::failure(lastError());
}

void Statement::clearBindings()
{
    sqlite3_clear_bindings(m_stmt);
}

Statement::Step Statement::step()
{
    switch (sqlite3_step(m_stmt)) {
    case SQLITE_ROW:
        return Step::Row;
    case SQLITE_DONE:
        return Step::Done;
    default:
        return Step::Error;
    }
}

Status Statement::reset()
{
    return sqlite3_reset(m_stmt) == SQLITE_OK ? Status::success() : Status::failure(lastError());
}

int Statement::columnCount() const
{
    return sqlite3_column_count(m_stmt);
}

QString Statement::columnName(int column) const
{
    return QString::fromUtf8(sqlite3_column_name(m_stmt, column));
}

QVariant Statement::value(int column) const
{
    switch (sqlite3_column_type(m_stmt, column)) {
    case SQLITE_NULL:
        return {};
    case SQLITE_INTEGER:
        return QVariant(qlonglong(sqlite3_column_int64(m_stmt, column)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(m_stmt, column));
    case SQLITE_BLOB:
        return QByteArray(static_cast<const char *>(sqlite3_column_blob(m_stmt, column)),
                          sqlite3_column_bytes(m_stmt, column));
    default:
        return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column)),
                                 sqlite3_column_bytes(m_stmt, column));
    }
}

QString Statement::lastError() const
{
    return errorText(m_db);
}

QString quoteIdentifier(const QString &name)
{
    QString quoted = name;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

} // namespace bank

#include "Db.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <fcntl.h>
#include <unistd.h>

namespace sandbox {

namespace {

// Integer, float and text columns keep their kind; BLOB and NULL both fall to the default and
// become nullptr.
DbValue columnValue(sqlite3_stmt* statement, int column) {
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER:
        return static_cast<std::int64_t>(sqlite3_column_int64(statement, column));
    case SQLITE_FLOAT:
        return sqlite3_column_double(statement, column);
    case SQLITE_TEXT: {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
        // The length comes from sqlite3_column_bytes, so text holding NUL bytes is kept whole.
        return std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(statement, column)));
    }
    default:
        return nullptr;
    }
}

// Finalizes the statement on every way out of query, a thrown DbError included; finalizing a null
// handle does nothing.
struct Statement {
    sqlite3_stmt* handle = nullptr;
    ~Statement() { sqlite3_finalize(handle); }
};

}  // namespace

// An integer is rendered in decimal (42 gives "42"); a double or null gives "".
std::string DbRow::text(std::size_t column) const {
    const DbValue& v = values.at(column);
    if (const auto* s = std::get_if<std::string>(&v)) return *s;
    if (const auto* i = std::get_if<std::int64_t>(&v)) return std::to_string(*i);
    return {};
}

std::int64_t DbRow::integer(std::size_t column) const {
    const DbValue& v = values.at(column);
    if (const auto* i = std::get_if<std::int64_t>(&v)) return *i;
    // A double is cut toward zero (2.9 gives 2); text and null give 0.
    if (const auto* d = std::get_if<double>(&v)) return static_cast<std::int64_t>(*d);
    return 0;
}

double DbRow::real(std::size_t column) const {
    const DbValue& v = values.at(column);
    if (const auto* d = std::get_if<double>(&v)) return *d;
    if (const auto* i = std::get_if<std::int64_t>(&v)) return static_cast<double>(*i);
    return 0;
}

bool DbRow::isNull(std::size_t column) const { return std::holds_alternative<std::nullptr_t>(values.at(column)); }

Db::Db(const std::string& path) {
    // Create the file owner-only before SQLite opens it.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    // fchmod also narrows an existing file, which open's mode argument leaves as it is.
    if (fd >= 0) {
        ::fchmod(fd, 0600);
        ::close(fd);
    }
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        // A failed open may still leave a handle holding the reason; a null one means SQLite could
        // not allocate it.
        std::string why = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        db_ = nullptr;
        throw DbError("cannot open " + path + ": " + why);
    }
    // Waits up to 2000 ms for a lock held by another connection before failing with SQLITE_BUSY.
    sqlite3_busy_timeout(db_, 2000);
    // Writes reach the OS before each answer, so a crash of the simulator loses
    // nothing; only the OS going down could, which a sandbox can afford.
    script("PRAGMA foreign_keys = ON; PRAGMA synchronous = OFF; PRAGMA journal_mode = WAL;");
}

Db::~Db() { sqlite3_close(db_); }

bool Db::readOnly() const { return sqlite3_db_readonly(db_, "main") == 1; }

std::vector<DbRow> Db::query(const std::string& sql, std::initializer_list<DbValue> args) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    Statement statement;
    if (sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &statement.handle, nullptr) != SQLITE_OK)
        throw DbError(sqlite3_errmsg(db_));
    // SQLite numbers parameters from 1, so the arguments fill the statement's placeholders left to
    // right.
    int index = 1;
    for (const DbValue& arg : args) {
        int rc = SQLITE_OK;
        if (std::holds_alternative<std::nullptr_t>(arg)) rc = sqlite3_bind_null(statement.handle, index);
        else if (const auto* i = std::get_if<std::int64_t>(&arg)) rc = sqlite3_bind_int64(statement.handle, index, *i);
        else if (const auto* d = std::get_if<double>(&arg)) rc = sqlite3_bind_double(statement.handle, index, *d);
        else {
            const auto& s = std::get<std::string>(arg);
            // SQLITE_TRANSIENT makes SQLite copy the bytes before the call returns.
            rc = sqlite3_bind_text(statement.handle, index, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
        }
        if (rc != SQLITE_OK) throw DbError(sqlite3_errmsg(db_));
        ++index;
    }
    std::vector<DbRow> rows;
    while (true) {
        int rc = sqlite3_step(statement.handle);
        if (rc == SQLITE_DONE) break;
        if (rc != SQLITE_ROW) throw DbError(sqlite3_errmsg(db_));
        DbRow row;
        const int columns = sqlite3_column_count(statement.handle);
        for (int c = 0; c < columns; ++c) row.values.push_back(columnValue(statement.handle, c));
        rows.push_back(std::move(row));
    }
    // The hook runs with the lock held, after every row is read; if it throws, Statement still
    // finalizes the statement.
    if (afterWrite_ && !sqlite3_stmt_readonly(statement.handle)) afterWrite_();
    return rows;
}

int Db::run(const std::string& sql, std::initializer_list<DbValue> args) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // The lock is taken again, recursively, so no other thread's statement can change
    // sqlite3_changes before it is read.
    query(sql, args);
    return sqlite3_changes(db_);
}

void Db::begin() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // Autocommit means no transaction is open, so a second begin() does nothing; IMMEDIATE takes
    // the write lock at once.
    if (sqlite3_get_autocommit(db_)) script("BEGIN IMMEDIATE");
}

void Db::commit() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (sqlite3_get_autocommit(db_)) return;
    try {
        script("COMMIT");
    } catch (const DbError&) {
        // A commit that failed (a full disk) leaves nothing half stored.
        rollback();
        throw;
    }
}

void Db::rollback() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // Errors from ROLLBACK are ignored, so DbTransaction's destructor never throws.
    if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

std::int64_t Db::lastInsertId() const { return sqlite3_last_insert_rowid(db_); }

void Db::script(const std::string& sql) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    char* message = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        std::string why = message ? message : "unknown error";
        sqlite3_free(message);
        throw DbError(why);
    }
}

}  // namespace sandbox

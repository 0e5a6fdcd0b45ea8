#pragma once
// A small wrapper over one SQLite connection: every statement is prepared and
// every value bound, never spliced into the SQL text.
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

struct sqlite3;

namespace sandbox {

class DbError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

using DbValue = std::variant<std::nullptr_t, std::int64_t, double, std::string>;

struct DbRow {
    std::vector<DbValue> values;
    std::string text(std::size_t column) const;
    std::int64_t integer(std::size_t column) const;
    double real(std::size_t column) const;
    bool isNull(std::size_t column) const;
};

class Db {
public:
    // Opens (creating when missing) the database file; the file is readable
    // by its owner only.
    explicit Db(const std::string& path);
    ~Db();
    Db(const Db&) = delete;
    Db& operator=(const Db&) = delete;

    // Runs one statement with its bound arguments; the rows it yields.
    std::vector<DbRow> query(const std::string& sql, std::initializer_list<DbValue> args = {});
    // Runs one statement; the number of rows it changed.
    int run(const std::string& sql, std::initializer_list<DbValue> args = {});
    std::int64_t lastInsertId() const;
    // Whether SQLite opened the file for reading only (it does so quietly
    // when the file cannot be written).
    bool readOnly() const;
    // Runs several statements without arguments (the schema).
    void script(const std::string& sql);

    // A request's writes, stored together or not at all: begin() with the
    // state lock held, then commit() once its answer is decided; rollback()
    // drops what it wrote. Both do nothing when no transaction is open.
    void begin();
    void commit();
    void rollback();
    // Called after each statement that may write, with the lock held; what
    // it throws stops the request there (tests stop the store between a
    // request's writes with it).
    void setAfterWrite(std::function<void()> hook) { afterWrite_ = std::move(hook); }

    // Serialises whole requests: the sandbox answers one at a time.
    std::recursive_mutex& mutex() { return mutex_; }

private:
    sqlite3* db_ = nullptr;
    std::recursive_mutex mutex_;
    std::function<void()> afterWrite_;
};

// A request's transaction: begun as it is made (the state lock held),
// dropped unless committed.
class DbTransaction {
public:
    explicit DbTransaction(Db& db) : db_(db) { db_.begin(); }
    ~DbTransaction() { db_.rollback(); }
    DbTransaction(const DbTransaction&) = delete;
    DbTransaction& operator=(const DbTransaction&) = delete;
    void commit() { db_.commit(); }

private:
    Db& db_;
};

}  // namespace sandbox

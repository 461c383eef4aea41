#pragma once

// Owners of SQLite's handles for the MBTiles reader and writer: a connection
// and its prepared statements, closed and finalised when they go. Only the
// MBTiles code includes this header.

#include <sqlite3.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace orvane::conversion::detail {

class SqliteConnection {
public:
    SqliteConnection() = default;
    explicit SqliteConnection(sqlite3* db) : m_db(db) {}
    ~SqliteConnection() { Close(); }
    SqliteConnection(SqliteConnection&& other) noexcept : m_db(std::exchange(other.m_db, nullptr)) {}
    SqliteConnection& operator=(SqliteConnection&& other) noexcept
    {
        if (this != &other) {
            Close();
            m_db = std::exchange(other.m_db, nullptr);
        }
        return *this;
    }
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    sqlite3* Get() const { return m_db; }
    /// The connection's last error text ("out of memory" without one).
    std::string ErrorText() const { return m_db != nullptr ? sqlite3_errmsg(m_db) : "out of memory"; }
    /// Closes the connection; SQLITE_OK or the failure code (the handle is
    /// gone either way).
    int Close() noexcept
    {
        if (m_db == nullptr) return SQLITE_OK;
        return sqlite3_close_v2(std::exchange(m_db, nullptr));
    }

private:
    sqlite3* m_db = nullptr;
};

class SqliteStatement {
public:
    SqliteStatement() = default;
    explicit SqliteStatement(sqlite3_stmt* statement) : m_statement(statement) {}
    ~SqliteStatement() { sqlite3_finalize(m_statement); }
    SqliteStatement(SqliteStatement&& other) noexcept : m_statement(std::exchange(other.m_statement, nullptr)) {}
    SqliteStatement& operator=(SqliteStatement&& other) noexcept
    {
        if (this != &other) {
            sqlite3_finalize(m_statement);
            m_statement = std::exchange(other.m_statement, nullptr);
        }
        return *this;
    }
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    sqlite3_stmt* Get() const { return m_statement; }
    explicit operator bool() const { return m_statement != nullptr; }

    /// Makes the statement ready to run again with new parameters.
    void Reset()
    {
        sqlite3_reset(m_statement);
        sqlite3_clear_bindings(m_statement);
    }
    void BindInt(int index, std::int64_t value) { sqlite3_bind_int64(m_statement, index, value); }
    void BindText(int index, std::string_view text)
    {
        sqlite3_bind_text64(m_statement, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    }
    /// The bytes must outlive the step that uses them.
    void BindBlob(int index, std::span<const std::uint8_t> bytes)
    {
        sqlite3_bind_blob64(m_statement, index, bytes.empty() ? "" : static_cast<const void*>(bytes.data()),
                            bytes.size(), SQLITE_STATIC);
    }
    std::int64_t Int(int column) const { return sqlite3_column_int64(m_statement, column); }
    int Type(int column) const { return sqlite3_column_type(m_statement, column); }
    /// The column as text (SQLite's conversion of any value; empty for NULL).
    std::string Text(int column) const
    {
        const unsigned char* text = sqlite3_column_text(m_statement, column);
        const int bytes = sqlite3_column_bytes(m_statement, column);
        return text != nullptr ? std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(bytes))
                               : std::string();
    }
    std::span<const std::uint8_t> Blob(int column) const
    {
        const void* data = sqlite3_column_blob(m_statement, column);
        const int bytes = sqlite3_column_bytes(m_statement, column);
        if (data == nullptr || bytes <= 0) return {};
        return {static_cast<const std::uint8_t*>(data), static_cast<std::size_t>(bytes)};
    }

private:
    sqlite3_stmt* m_statement = nullptr;
};

} // namespace orvane::conversion::detail

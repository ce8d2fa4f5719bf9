#pragma once
// Owning handles for SQLite: a connection closes, a statement finalizes and a copied
// value is freed when its handle goes out of scope, on every path out of an operation.
#include <sqlite3.h>

#include <memory>

struct SqliteCloser {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct SqliteFinalizer {
    void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
};

struct SqliteValueFree {
    void operator()(sqlite3_value* value) const { sqlite3_value_free(value); }
};

using SqliteDb = std::unique_ptr<sqlite3, SqliteCloser>;
using SqliteStmt = std::unique_ptr<sqlite3_stmt, SqliteFinalizer>;
// A value kept after its statement moved on (sqlite3_value_dup).
using SqliteValue = std::unique_ptr<sqlite3_value, SqliteValueFree>;

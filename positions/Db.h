#pragma once
// The database engine layer: SQLite files reached through a small set of operations (create,
// exclusive open, transactions over every open file, schema, table and statement recordsets,
// execute). Every failing call throws DbError with the engine's readable text; the procedures
// of the position database catch it and show it under their own name.
//
// Field types: Integer and Long are INTEGER columns; Single is a REAL column holding a value
// already rounded to single precision; Text(n) is a TEXT column whose length is checked by the
// table (a longer text is refused). No table uses the Date type; a Date field would be TEXT in
// ISO 8601 form ("2026-12-13 11:00:00").

#include <memory>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace tavrin::db {

struct DbError : std::runtime_error {
  DbError(const std::string& text, int code) : std::runtime_error(text), Code(code) {}
  int Code;  // the engine's primary result code
  bool NotADatabase() const;
  // A value read that is no number of the type wanted ("Type mismatch", "Overflow").
  bool NotANumber() const;
};

enum class FieldType { Integer, Long, Single, Date, Text };

struct FieldDef {
  std::string Name;
  FieldType Type;
  int Size = 0;  // Text only
};

// A field value; null reads as "" or 0. A value that is not a number where one is wanted fails
// the reading with "Type mismatch" (a text or blob that is not wholly a number) or "Overflow"
// (infinite, or beyond the range of the type read), as an integer out of its range does.
class Value {
 public:
  Value() = default;
  Value(long long v) : v_(v) {}
  Value(int v) : v_(static_cast<long long>(v)) {}
  Value(short v) : v_(static_cast<long long>(v)) {}
  Value(double v) : v_(v) {}
  Value(float v) : v_(static_cast<double>(v)) {}
  Value(std::string v) : v_(std::move(v)) {}
  Value(const char* v) : v_(std::string(v)) {}
  // A blob reads as its bytes, and never as a number.
  static Value Blob(std::string bytes) {
    Value v(std::move(bytes));
    v.blob_ = true;
    return v;
  }

  bool IsNull() const { return v_.index() == 0; }
  std::string Text() const;
  long long Int() const;  // rounds a real value
  short Short() const;
  float Single() const;
  double Real() const;
  // Whether Real() reads a finite number (null is not one).
  bool IsNumber() const;

 private:
  std::variant<std::monostate, long long, double, std::string> v_;
  bool blob_ = false;
};

struct Connection;

// One rowset read by a statement (a snapshot) or a whole table (table type).
class Recordset {
 public:
  bool AtStart() const { return rows_.empty() || pos_ < 0; }
  bool AtEnd() const { return rows_.empty() || pos_ >= static_cast<long>(rows_.size()); }
  void MoveFirst() { pos_ = 0; }
  void MoveLast() { pos_ = static_cast<long>(rows_.size()) - 1; }
  void MoveNext() { ++pos_; }
  long RecordCount() const { return static_cast<long>(rows_.size()); }
  const Value& Field(const std::string& name) const;
  // The same by position, for loops over many rows: FieldIndex once, FieldAt per row.
  std::size_t FieldIndex(const std::string& name) const { return Column(name); }
  const Value& FieldAt(std::size_t index) const;
  bool HasField(const std::string& name) const;

  // Table type only: finds the row whose indexed field equals key; NoMatch() tells the result.
  void Seek(long long key);
  bool NoMatch() const { return noMatch_; }
  // Table type only: changes the current row, or collects a new one, then writes it.
  void Edit();
  void AddNew();
  void SetField(const std::string& name, const Value& value);
  void Update();

 private:
  friend class Database;
  std::shared_ptr<Connection> conn_;
  std::string table_, indexField_;
  bool readOnly_ = true;
  std::vector<std::string> names_;
  std::vector<std::vector<Value>> rows_;
  std::vector<long long> rowids_;
  long pos_ = 0;
  bool noMatch_ = true;
  int editMode_ = 0;  // 0 none, 1 edit, 2 add
  std::vector<std::pair<std::string, Value>> pending_;
  std::size_t Column(const std::string& name) const;
};

class Database {
 public:
  Database() = default;
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // Creates a new file; fails when it exists.
  static std::unique_ptr<Database> Create(const std::string& path);
  // Opens an existing file exclusively: no other program may have it open at the same time
  // (a file that is held elsewhere fails at once with "database is locked"). Opening a file
  // that this program already holds shares the holding connection.
  static std::unique_ptr<Database> Open(const std::string& path, bool readOnly);
  void Close();
  const std::string& Path() const;

  // A statement without a result (UPDATE, DELETE). Texts never enter statements.
  void Execute(const std::string& sql);
  // A statement whose rows are read at once (snapshot or dynaset of the old engine).
  Recordset OpenSnapshot(const std::string& sql);
  // A whole table in the order of its index field (table type; empty index: stored order).
  Recordset OpenTable(const std::string& table, const std::string& indexField = "");

  void CreateTable(const std::string& name, const std::vector<FieldDef>& fields);
  void CreatePrimaryIndex(const std::string& indexName, const std::string& table,
                          const std::string& field);
  // Appends a field to a table that may have rows; the new field is null in them.
  void AppendField(const std::string& table, const FieldDef& field);
  bool TableExists(const std::string& name);

 private:
  std::shared_ptr<Connection> conn_;
  bool readOnly_ = false;
  void CheckWritable() const;
};

// The longest beginning of text that holds at most `characters` characters, counted as a Text
// field's length check counts them; the cut never falls inside a UTF-8 character. Not
// Utf8Prefix: the database engine counts a malformed sequence as one character with the
// continuation bytes after it, and the stored text must pass the engine's own check.
std::string FitText(const std::string& text, std::size_t characters);

// The transactions of the one workspace: they span every file that is open, and a file closed
// while a transaction is pending stays held until it is committed or rolled back.
void WorkspaceBeginTrans();
void WorkspaceCommitTrans();
void WorkspaceRollback();
bool WorkspaceInTransaction();
// Closes whatever the workspace still holds (tests).
void WorkspaceReset();

// The statement texts as the suite writes them, changed only where SQLite needs it: a
// table-qualified column left of "=" in SET loses its table name, and a Single column that SET
// assigns is rounded to single precision (function single()).
std::string SqlDialect(const std::string& sql, const std::vector<std::string>& singleFields);

}  // namespace tavrin::db

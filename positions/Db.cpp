/*
 * Wraps the SQLite C interface as Value, Recordset and Database, with one workspace shared by
 * every open file. Connections are shared per canonical path through weak pointers, so a file
 * stays open while any Database, table Recordset or pending transaction still owns its Connection.
 * A recordset reads all its rows into memory when it is opened. A table recordset writes changes
 * back by rowid and then mirrors the stored value in its row. Workspace transactions begin on
 * every live connection and hold them until commit or rollback. Every engine failure is thrown as
 * DbError carrying the primary result code.
 */
#include "positions/Db.h"

#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <limits>
#include <map>
#include <regex>

#include "config/FreeFormat.h"
#include "shell/Misc.h"
#include "shell/NumberText.h"
#include "shell/StateReset.h"

namespace tavrin::db {

namespace fs = std::filesystem;

bool DbError::NotADatabase() const {
  return Code == SQLITE_NOTADB;
}
// These are exactly the codes thrown by Mismatch and Overflow below.
bool DbError::NotANumber() const {
  return Code == SQLITE_MISMATCH || Code == SQLITE_RANGE;
}

namespace {

[[noreturn]] void Mismatch() {
  throw DbError(kTypeMismatch, SQLITE_MISMATCH);
}
[[noreturn]] void Overflow() {
  throw DbError(kOverflow, SQLITE_RANGE);
}

// A text that is wholly a decimal number (blanks around it allowed), as another program may have
// stored one in a number field; anything else is no number.
bool NumberFromText(const std::string& text, double& value) {
  // The text is first checked by hand, then parsed by from_chars. For " -1.5e3 ", the sign, digits
  // "1", point, digits "5" and exponent "3" end exactly at e, giving -1500. ".5" and "1." pass,
  // while "." and "1e" fail.
  const std::size_t b = text.find_first_not_of(" \t");
  if (b == std::string::npos) return false;
  const std::size_t e = text.find_last_not_of(" \t") + 1;
  std::size_t i = b;
  if (text[i] == '+' || text[i] == '-') ++i;
  bool digits = false;
  auto skipDigits = [&] {
    while (i < e && std::isdigit(static_cast<unsigned char>(text[i]))) {
      ++i;
      digits = true;
    }
  };
  skipDigits();
  if (i < e && text[i] == '.') {
    ++i;
    skipDigits();
  }
  if (!digits) return false;
  bool tiny = false;  // a negative exponent
  if (i < e && (text[i] == 'E' || text[i] == 'e')) {
    ++i;
    tiny = i < e && text[i] == '-';
    if (i < e && (text[i] == '+' || text[i] == '-')) ++i;
    digits = false;
    skipDigits();
    if (!digits) return false;
  }
  if (i != e) return false;
  const char* first = text.data() + b;
  // std::from_chars does not accept a leading plus sign, so it is skipped here.
  if (*first == '+') ++first;
  auto [ptr, ec] = std::from_chars(first, text.data() + e, value);
  if (ec == std::errc::result_out_of_range) {
    // Too small is zero; too large is no finite number.
    value = tiny ? 0.0 : HUGE_VAL;
    return true;
  }
  return ec == std::errc() && ptr == text.data() + e;
}

}  // namespace

std::string Value::Text() const {
  // The variant's alternatives are 1 long long, 2 double and 3 text; null gives "".
  switch (v_.index()) {
    case 1:
      return std::to_string(std::get<1>(v_));
    case 2:
      return NumTextGeneral(std::get<2>(v_));
    case 3:
      return std::get<3>(v_);
    default:
      return "";
  }
}
// An integer is returned without further checks. A text must be wholly a number, and a blob always
// fails with Mismatch. Null reads as 0.
double Value::Real() const {
  double r = 0.0;
  switch (v_.index()) {
    case 1:
      return static_cast<double>(std::get<1>(v_));
    case 2:
      r = std::get<2>(v_);
      break;
    case 3:
      if (blob_ || !NumberFromText(std::get<3>(v_), r)) Mismatch();
      break;
    default:
      return 0.0;
  }
  if (!std::isfinite(r)) Overflow();
  return r;
}
// Follows the same cases as Real but never throws.
bool Value::IsNumber() const {
  double r = 0.0;
  switch (v_.index()) {
    case 1:
      return true;
    case 2:
      return std::isfinite(std::get<2>(v_));
    case 3:
      return !blob_ && NumberFromText(std::get<3>(v_), r) && std::isfinite(r);
    default:
      return false;
  }
}
long long Value::Int() const {
  if (v_.index() == 1) return std::get<1>(v_);
  double r = Real();
  // The bound 9e18 stays below the long long limit (about 9.22e18), so llround cannot overflow.
  // Halves round away from zero: 2.5 gives 3.
  if (std::fabs(r) > 9.0e18) Overflow();
  return std::llround(r);
}
short Value::Short() const {
  long long v = Int();
  // The range is checked after rounding: 32767.4 gives 32767, but 32767.6 rounds to 32768 and
  // fails.
  if (v < -32768 || v > 32767) Overflow();
  return static_cast<short>(v);
}
float Value::Single() const {
  double r = Real();
  if (std::fabs(r) > static_cast<double>(std::numeric_limits<float>::max())) Overflow();
  return static_cast<float>(r);
}

std::string FitText(const std::string& text, std::size_t characters) {
  // A character is a byte that does not continue one, with the continuation bytes (10xxxxxx)
  // that follow a lead byte of 11xxxxxx: the count of the engine's length().
  std::size_t i = 0;
  // For example, "aé" with characters 1 gives "a". With characters 2, the lead byte 0xC3 pulls in
  // its continuation byte 0xA9, so three bytes are kept. A continuation byte with no lead before
  // it counts as a character of its own.
  for (std::size_t n = 0; n < characters && i < text.size(); ++n) {
    const auto lead = static_cast<unsigned char>(text[i++]);
    if (lead >= 0xC0)
      while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
  }
  return text.substr(0, i);
}

struct Connection {
  sqlite3* handle = nullptr;
  std::string path;
  // A transaction still open when the last owner lets go is rolled back, never committed.
  ~Connection() {
    if (handle) {
      if (!sqlite3_get_autocommit(handle))
        sqlite3_exec(handle, "ROLLBACK", nullptr, nullptr, nullptr);
      sqlite3_close_v2(handle);
    }
  }
  [[noreturn]] void Fail() const {
    // The mask keeps only the primary code, the one DbError::Code holds.
    throw DbError(sqlite3_errmsg(handle), sqlite3_errcode(handle) & 0xff);
  }
  void Exec(const std::string& sql) const {
    if (sqlite3_exec(handle, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) Fail();
  }
};

namespace {

struct WorkspaceState {
  // Weak pointers, so the map alone never keeps a file open; held keeps strong references until
  // the transaction ends.
  std::map<std::string, std::weak_ptr<Connection>> open;
  std::vector<std::shared_ptr<Connection>> held;  // in the pending transaction
  bool inTransaction = false;
};
WorkspaceState& Workspace() {
  static WorkspaceState ws;
  // Registers the reset once, on first use of the workspace.
  static const bool reset = RegisterStateReset(WorkspaceReset);
  (void)reset;
  return ws;
}

// Different spellings of the same file map to one key and so share a connection. On a filesystem
// error the raw path is the key.
std::string Key(const std::string& path) {
  std::error_code ec;
  auto p = fs::weakly_canonical(fs::absolute(path), ec);
  return ec ? path : p.string();
}

// Narrows to float and widens back, for example 0.1 becomes 0.100000001490116. NULL stays NULL.
void SingleFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
    sqlite3_result_null(ctx);
    return;
  }
  sqlite3_result_double(ctx,
                        static_cast<double>(static_cast<float>(sqlite3_value_double(argv[0]))));
}

std::string Quote(const std::string& name) {
  std::string q = "\"";
  // Embedded quotes are doubled: a"b becomes "a""b".
  for (char c : name) q += c == '"' ? std::string("\"\"") : std::string(1, c);
  return q + "\"";
}

std::shared_ptr<Connection> Connect(const std::string& path, int flags) {
  auto conn = std::make_shared<Connection>();
  conn->path = path;
  int rc = sqlite3_open_v2(path.c_str(), &conn->handle, flags, nullptr);
  if (rc != SQLITE_OK) {
    // Without a handle there is no error message to read, so the result code's own text is used.
    if (!conn->handle) throw DbError(sqlite3_errstr(rc), rc);
    conn->Fail();
  }
  // Extended codes are turned off, so the engine reports primary codes only.
  sqlite3_extended_result_codes(conn->handle, 0);
  sqlite3_db_config(conn->handle, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_create_function(conn->handle, "single", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                          SingleFunction, nullptr, nullptr);
  // Exclusive for the whole time the file is open, and no waiting for another holder.
  sqlite3_busy_timeout(conn->handle, 0);
  // Exclusive locking mode keeps a lock once taken. The empty write transaction takes the write
  // lock now, so with a zero busy timeout a file held elsewhere fails at open. A read-only open
  // reads the schema instead, which takes the read lock and shows at once whether the file is a
  // database.
  conn->Exec("PRAGMA locking_mode=EXCLUSIVE");
  if (flags & SQLITE_OPEN_READWRITE)
    conn->Exec("BEGIN EXCLUSIVE; COMMIT");
  else
    conn->Exec("SELECT count(*) FROM sqlite_master");
  return conn;
}

// A file opened while a transaction is pending joins it.
void Register(const std::shared_ptr<Connection>& conn, const std::string& key) {
  auto& ws = Workspace();
  ws.open[key] = conn;
  if (ws.inTransaction) {
    conn->Exec("BEGIN");
    ws.held.push_back(conn);
  }
}

struct Statement {
  sqlite3_stmt* st = nullptr;
  // Held by reference: a Statement must not outlive its Connection.
  const Connection& conn;
  Statement(const Connection& c, const std::string& sql) : conn(c) {
    if (sqlite3_prepare_v2(c.handle, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) c.Fail();
  }
  ~Statement() { sqlite3_finalize(st); }
  bool Step() {
    int rc = sqlite3_step(st);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    // Fail never returns, so every path either returns or throws.
    conn.Fail();
  }
  Value Column(int i) const {
    switch (sqlite3_column_type(st, i)) {
      case SQLITE_INTEGER:
        return Value(static_cast<long long>(sqlite3_column_int64(st, i)));
      case SQLITE_FLOAT:
        return Value(sqlite3_column_double(st, i));
      case SQLITE_TEXT:
        // The byte length is passed, so text holding NUL bytes is copied whole.
        return Value(std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, i)),
                                 static_cast<std::size_t>(sqlite3_column_bytes(st, i))));
      case SQLITE_BLOB:
        return Value::Blob(std::string(static_cast<const char*>(sqlite3_column_blob(st, i)),
                                       static_cast<std::size_t>(sqlite3_column_bytes(st, i))));
      default:
        return Value();
    }
  }
};

// Declared types of a table's columns, upper case, by lower-case name.
std::map<std::string, std::string> ColumnTypes(const Connection& conn, const std::string& table) {
  // Names are lower-cased so lookups ignore case, as Update does with ToLower.
  std::map<std::string, std::string> types;
  Statement s(conn, "PRAGMA table_info(" + Quote(table) + ")");
  while (s.Step()) types[ToLower(s.Column(1).Text())] = ToUpper(s.Column(2).Text());
  return types;
}

std::vector<std::string> RealColumns(const Connection& conn, const std::string& table) {
  std::vector<std::string> names;
  for (const auto& [name, type] : ColumnTypes(conn, table))
    if (type == "REAL") names.push_back(name);
  return names;
}

void BindTyped(sqlite3_stmt* st, int index, const Value& v, const std::string& type) {
  // Converts by the column's declared type. REAL columns receive the value rounded to float
  // precision, INTEGER columns the rounded integer, and any other type, including an undeclared
  // one (empty), receives text. Single and Int can throw Mismatch or Overflow here.
  if (v.IsNull())
    sqlite3_bind_null(st, index);
  else if (type == "REAL")
    sqlite3_bind_double(st, index, static_cast<double>(v.Single()));
  else if (type == "INTEGER")
    sqlite3_bind_int64(st, index, v.Int());
  else {
    std::string text = v.Text();
    sqlite3_bind_text(st, index, text.c_str(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  }
}

}  // namespace

namespace {
// Field names compare without regard to case, as the engine does.
bool SameName(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}
}  // namespace

std::size_t Recordset::Column(const std::string& name) const {
  for (std::size_t i = 0; i < names_.size(); ++i)
    if (SameName(names_[i], name)) return i;
  throw DbError("Item not found in this collection: " + name, SQLITE_ERROR);
}

bool Recordset::HasField(const std::string& name) const {
  return std::any_of(names_.begin(), names_.end(),
                     [&](const std::string& n) { return SameName(n, name); });
}

const Value& Recordset::Field(const std::string& name) const {
  std::size_t c = Column(name);
  // The name is checked first, so an unknown field reports "Item not found" even without a current
  // record.
  if (AtEnd() || AtStart()) throw DbError("No current record.", SQLITE_ERROR);
  return rows_[static_cast<std::size_t>(pos_)][c];
}

const Value& Recordset::FieldAt(std::size_t index) const {
  if (AtEnd() || AtStart()) throw DbError("No current record.", SQLITE_ERROR);
  return rows_[static_cast<std::size_t>(pos_)].at(index);
}

// A linear scan in row order, which OpenTable sorts by the index field and then by rowid, so the
// first of any duplicate keys wins. On no match, pos_ moves past the last row and AtEnd() is true.
void Recordset::Seek(long long key) {
  if (indexField_.empty())
    throw DbError("Operation is not supported for this type of object.", SQLITE_ERROR);
  std::size_t c = Column(indexField_);
  noMatch_ = true;
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    // A key that is no number (written by another program) matches nothing.
    if (rows_[i][c].IsNumber() && rows_[i][c].Int() == key) {
      pos_ = static_cast<long>(i);
      noMatch_ = false;
      return;
    }
  }
  pos_ = static_cast<long>(rows_.size());
}

void Recordset::Edit() {
  // Snapshots have no table_, so they can never be edited.
  if (table_.empty() || readOnly_)
    throw DbError("Database or object is read-only.", SQLITE_READONLY);
  if (AtEnd() || AtStart()) throw DbError("No current record.", SQLITE_ERROR);
  editMode_ = 1;
  pending_.clear();
}

void Recordset::AddNew() {
  if (table_.empty() || readOnly_)
    throw DbError("Database or object is read-only.", SQLITE_READONLY);
  editMode_ = 2;
  pending_.clear();
}

void Recordset::SetField(const std::string& name, const Value& value) {
  if (editMode_ == 0) throw DbError("Update or CancelUpdate without AddNew or Edit.", SQLITE_ERROR);
  // Checks the name now, so an unknown field throws before anything is queued.
  Column(name);
  pending_.emplace_back(name, value);
}

void Recordset::Update() {
  if (editMode_ == 0) throw DbError("Update or CancelUpdate without AddNew or Edit.", SQLITE_ERROR);
  int mode = editMode_;
  // The mode is cleared before writing, so a failing write leaves no edit pending. Edit with no
  // fields set writes nothing, and AddNew with none inserts the table's defaults.
  editMode_ = 0;
  if (pending_.empty() && mode == 1) return;
  auto types = ColumnTypes(*conn_, table_);
  std::string sql;
  if (mode == 1) {
    sql = "UPDATE " + Quote(table_) + " SET ";
    for (std::size_t i = 0; i < pending_.size(); ++i)
      sql += (i ? ", " : "") + Quote(pending_[i].first) + " = ?";
    sql += " WHERE rowid = ?";
  } else {
    sql = "INSERT INTO " + Quote(table_) + " (";
    std::string marks;
    for (std::size_t i = 0; i < pending_.size(); ++i) {
      sql += (i ? ", " : "") + Quote(pending_[i].first);
      marks += i ? ", ?" : "?";
    }
    sql += ") VALUES (" + marks + ")";
    if (pending_.empty()) sql = "INSERT INTO " + Quote(table_) + " DEFAULT VALUES";
  }
  Statement s(*conn_, sql);
  for (std::size_t i = 0; i < pending_.size(); ++i)
    BindTyped(s.st, static_cast<int>(i + 1), pending_[i].second, types[ToLower(pending_[i].first)]);
  // For two fields, the statement is UPDATE "t" SET "a" = ?, "b" = ? WHERE rowid = ?, with the
  // rowid bound third.
  if (mode == 1)
    sqlite3_bind_int64(s.st, static_cast<int>(pending_.size() + 1),
                       rowids_[static_cast<std::size_t>(pos_)]);
  s.Step();
  // Keep the in-memory row as the file now holds it.
  std::vector<Value> row =
      mode == 1 ? rows_[static_cast<std::size_t>(pos_)] : std::vector<Value>(names_.size());
  for (const auto& [name, value] : pending_) {
    const std::string& t = types[ToLower(name)];
    // Repeats BindTyped's conversion so the row in memory holds what the file stored. Fields not
    // set on a new row stay null in memory.
    Value stored = value.IsNull()   ? Value()
                   : t == "REAL"    ? Value(static_cast<double>(value.Single()))
                   : t == "INTEGER" ? Value(value.Int())
                                    : Value(value.Text());
    row[Column(name)] = stored;
  }
  if (mode == 1) {
    rows_[static_cast<std::size_t>(pos_)] = std::move(row);
  } else {
    rows_.push_back(std::move(row));
    // The new row's rowid is recorded so a later Edit of it can address it.
    rowids_.push_back(sqlite3_last_insert_rowid(conn_->handle));
  }
  pending_.clear();
}

Database::~Database() {
  Close();
}

std::unique_ptr<Database> Database::Create(const std::string& path) {
  // The exists check comes first, so Create never opens an existing file.
  if (fs::exists(path)) throw DbError("Database already exists.", SQLITE_CANTOPEN);
  auto db = std::make_unique<Database>();
  db->conn_ = Connect(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  Register(db->conn_, Key(path));
  return db;
}

std::unique_ptr<Database> Database::Open(const std::string& path, bool readOnly) {
  auto db = std::make_unique<Database>();
  db->readOnly_ = readOnly;
  std::string key = Key(path);
  auto& ws = Workspace();
  // A live connection to the same file is shared, and no new open is made.
  if (auto it = ws.open.find(key); it != ws.open.end())
    if (auto conn = it->second.lock()) {
      db->conn_ = conn;
      return db;
    }
  std::error_code ec;
  if (!fs::is_regular_file(path, ec))
    throw DbError("Could not find file '" + path + "'.", SQLITE_CANTOPEN);
  // An empty file would silently become an empty database on the first write.
  if (fs::file_size(path, ec) == 0 && !ec) throw DbError("file is not a database", SQLITE_NOTADB);
  // Write permission chooses the open flags; a file that cannot be written opens only when
  // readOnly is asked for.
  int flags = access(path.c_str(), W_OK) == 0 ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY;
  if (!readOnly && flags == SQLITE_OPEN_READONLY)
    throw DbError("attempt to write a readonly database", SQLITE_READONLY);
  db->conn_ = Connect(path, flags);
  Register(db->conn_, key);
  return db;
}

void Database::Close() {
  if (!conn_) return;
  // Drops only this Database's share. The file closes once no recordset, other Database or pending
  // transaction shares the connection.
  auto conn = std::move(conn_);
  conn_.reset();
  // A connection inside the pending transaction stays held by the workspace.
  (void)conn;
}

const std::string& Database::Path() const {
  // Gives a reference that stays valid when no file is open.
  static const std::string none;
  return conn_ ? conn_->path : none;
}

void Database::CheckWritable() const {
  if (!conn_) throw DbError("Object invalid or no longer set.", SQLITE_MISUSE);
  if (readOnly_) throw DbError("Database or object is read-only.", SQLITE_READONLY);
}

void Database::Execute(const std::string& sql) {
  CheckWritable();
  // For a leading UPDATE, the table's REAL columns are looked up so that SqlDialect can round an
  // assignment to one of them. The statement is stepped to completion and any rows are ignored.
  static const std::regex table(R"(^\s*UPDATE\s+(\w+))", std::regex::icase);
  std::smatch m;
  std::vector<std::string> singles;
  if (std::regex_search(sql, m, table)) singles = RealColumns(*conn_, m[1].str());
  Statement s(*conn_, SqlDialect(sql, singles));
  while (s.Step()) {
  }
}

Recordset Database::OpenSnapshot(const std::string& sql) {
  if (!conn_) throw DbError("Object invalid or no longer set.", SQLITE_MISUSE);
  // No connection or table is set, so the snapshot cannot be edited.
  Recordset rs;
  Statement s(*conn_, sql);
  int n = sqlite3_column_count(s.st);
  for (int i = 0; i < n; ++i) rs.names_.emplace_back(sqlite3_column_name(s.st, i));
  while (s.Step()) {
    std::vector<Value> row;
    row.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) row.push_back(s.Column(i));
    rs.rows_.push_back(std::move(row));
  }
  return rs;
}

Recordset Database::OpenTable(const std::string& tableName, const std::string& indexField) {
  if (!conn_) throw DbError("Object invalid or no longer set.", SQLITE_MISUSE);
  if (!TableExists(tableName)) throw DbError("no such table: " + tableName, SQLITE_ERROR);
  Recordset rs;
  rs.conn_ = conn_;
  rs.table_ = tableName;
  rs.indexField_ = indexField;
  rs.readOnly_ = readOnly_;
  // rowid is selected first and split off into rowids_, so names_ and rows hold only the table's
  // own columns. Ordering is, for example, ORDER BY "Id", rowid.
  std::string sql = "SELECT rowid, * FROM " + Quote(tableName) + " ORDER BY " +
                    (indexField.empty() ? std::string("rowid") : Quote(indexField) + ", rowid");
  Statement s(*conn_, sql);
  int n = sqlite3_column_count(s.st);
  for (int i = 1; i < n; ++i) rs.names_.emplace_back(sqlite3_column_name(s.st, i));
  while (s.Step()) {
    rs.rowids_.push_back(sqlite3_column_int64(s.st, 0));
    std::vector<Value> row;
    row.reserve(static_cast<std::size_t>(n - 1));
    for (int i = 1; i < n; ++i) row.push_back(s.Column(i));
    rs.rows_.push_back(std::move(row));
  }
  return rs;
}

namespace {
std::string ColumnDefinition(const FieldDef& f) {
  std::string q = Quote(f.Name);
  switch (f.Type) {
    case FieldType::Integer:
    case FieldType::Long:
      return q + " INTEGER";
    case FieldType::Single:
      return q + " REAL";
    case FieldType::Date:
      return q + " TEXT";
    case FieldType::Text:
      // For example, Name with Size 20 becomes "Name" TEXT CHECK (length("Name") <= 20).
      return q + " TEXT CHECK (length(" + q + ") <= " + std::to_string(f.Size) + ")";
  }
  return q;
}
}  // namespace

void Database::CreateTable(const std::string& name, const std::vector<FieldDef>& fields) {
  CheckWritable();
  std::string sql = "CREATE TABLE " + Quote(name) + " (";
  for (std::size_t i = 0; i < fields.size(); ++i)
    sql += (i ? ", " : "") + ColumnDefinition(fields[i]);
  conn_->Exec(sql + ")");
}

void Database::CreatePrimaryIndex(const std::string& indexName, const std::string& table,
                                  const std::string& field) {
  CheckWritable();
  conn_->Exec("CREATE UNIQUE INDEX " + Quote(indexName) + " ON " + Quote(table) + " (" +
              Quote(field) + ")");
}

void Database::AppendField(const std::string& table, const FieldDef& field) {
  CheckWritable();
  conn_->Exec("ALTER TABLE " + Quote(table) + " ADD COLUMN " + ColumnDefinition(field));
}

bool Database::TableExists(const std::string& name) {
  if (!conn_) throw DbError("Object invalid or no longer set.", SQLITE_MISUSE);
  // The name is bound as a parameter and compared without case, as the engine treats table names.
  Statement s(
      *conn_,
      "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = ? COLLATE NOCASE");
  sqlite3_bind_text(s.st, 1, name.c_str(), -1, SQLITE_TRANSIENT);
  s.Step();
  return sqlite3_column_int(s.st, 0) > 0;
}

void WorkspaceBeginTrans() {
  auto& ws = Workspace();
  if (ws.inTransaction) throw DbError("Transaction already begun.", SQLITE_ERROR);
  // Expired entries are pruned while every live connection is begun and held.
  for (auto it = ws.open.begin(); it != ws.open.end();) {
    if (auto conn = it->second.lock()) {
      conn->Exec("BEGIN");
      ws.held.push_back(conn);
      ++it;
    } else {
      it = ws.open.erase(it);
    }
  }
  ws.inTransaction = true;
}

namespace {
void EndTransaction(const char* sql) {
  auto& ws = Workspace();
  if (!ws.inTransaction) throw DbError("Commit or Rollback without BeginTrans.", SQLITE_ERROR);
  // The flag is cleared and the held list taken first, so the workspace is idle again even if
  // ending fails. Connections already out of a transaction are skipped. The first failure is
  // recorded, its connection is rolled back, and the rest still end before the error is thrown.
  // The local list then releases its shares.
  ws.inTransaction = false;
  auto held = std::move(ws.held);
  ws.held.clear();
  std::string error;
  int code = SQLITE_OK;
  for (auto& conn : held) {
    if (sqlite3_get_autocommit(conn->handle)) continue;
    if (sqlite3_exec(conn->handle, sql, nullptr, nullptr, nullptr) != SQLITE_OK && error.empty()) {
      error = sqlite3_errmsg(conn->handle);
      code = sqlite3_errcode(conn->handle) & 0xff;
      sqlite3_exec(conn->handle, "ROLLBACK", nullptr, nullptr, nullptr);
    }
  }
  if (!error.empty()) throw DbError(error, code);
}
}  // namespace

void WorkspaceCommitTrans() {
  EndTransaction("COMMIT");
}
void WorkspaceRollback() {
  EndTransaction("ROLLBACK");
}
bool WorkspaceInTransaction() {
  return Workspace().inTransaction;
}
void WorkspaceReset() {
  auto& ws = Workspace();
  // Dropping every reference closes each file that nothing else shares, and a Connection rolls
  // back whatever it still has open.
  ws.held.clear();
  ws.open.clear();
  ws.inTransaction = false;
}

std::string SqlDialect(const std::string& sql, const std::vector<std::string>& singleFields) {
  // Only the first SET assignment is rewritten. With singleFields {"X"}, "UPDATE Pos SET Pos.X = X
  // + 1 WHERE Id = 3" becomes "UPDATE Pos SET X = single(X + 1) WHERE Id = 3". Without a WHERE,
  // the expression runs to the end of the text.
  static const std::regex set(R"(\bSET\s+(?:\w+\.)?(\w+)\s*=\s*([\s\S]*?)(\s+WHERE\b|$))",
                              std::regex::icase);
  std::smatch m;
  if (!std::regex_search(sql, m, set)) return sql;
  std::string column = m[1].str();
  std::string expression = m[2].str();
  bool single = std::any_of(singleFields.begin(), singleFields.end(),
                            [&](const std::string& f) { return MiscStringsAreSame(f, column); });
  std::string assigned = single ? "single(" + expression + ")" : expression;
  return m.prefix().str() + "SET " + column + " = " + assigned + m[3].str() + m.suffix().str();
}

}  // namespace tavrin::db

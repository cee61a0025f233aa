/*
 * Checks the gateway applies to statements and answers. A statement is accepted by its first word,
 * a PostgreSQL plan printed as JSON is scanned for calls outside a sorted allow-list, and a text
 * is split into statements by PostgreSQL's lexical rules. Answer rows are sized twice, as bytes on
 * the wire and as bytes in memory. Those bytes are charged to a byte budget shared through an
 * atomic counter: TPresupuestoRespuestas adds to it by compare-and-swap, and TReservaRespuesta
 * tracks what one answer holds and returns it when released or reassigned.
 */
#include <algorithm>
#include <array>

#include "numtext.h"
#include "umotor.h"

namespace {

// EsTablaParque folds only its argument's case, so these names must stay lowercase.
constexpr std::array<std::string_view, 5> kTablas = {
    "centrales", "molinos", "curvas_aerogen", "modelo_teorico", "modelo_teorico_etha_molinos"};

// Only a is folded to lowercase, so b must already be lowercase. For example, ("Molinos",
// "molinos") is true but ("molinos", "Molinos") is false.
bool IgualSinMayusculas(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (x != b[i]) return false;
  }
  return true;
}

// Skips one block comment starting at i. Nested block comments, as PostgreSQL reads them. SQLite
// does not nest them, but there the engine's authorizer, not the keyword, decides what a statement
// may do.
void SaltarComentarioBloque(std::string_view sql, std::size_t& i) {
  int nivel = 0;
  do {
    if (sql.substr(i, 2) == "/*") {
      ++nivel;
      i += 2;
    } else if (sql.substr(i, 2) == "*/") {
      --nivel;
      i += 2;
    } else {
      ++i;
    }
  } while (nivel > 0 && i < sql.size());
}

// Plain functions (of numbers, texts and dates, and the aggregates) and the words PostgreSQL
// writes before a parenthesis when it prints an expression. Sorted.
constexpr std::array<std::string_view, 159> kPermitidas = {
    "abs",          "acos",        "age",        "all",         "and",       "any",
    "array",        "array_agg",   "as",         "asc",         "asin",      "atan",
    "atan2",        "avg",         "between",    "bigint",      "bit",       "bool_and",
    "bool_or",      "boolean",     "btrim",      "by",          "case",      "cast",
    "ceil",         "ceiling",     "char",       "char_length", "character", "character_length",
    "coalesce",     "concat",      "concat_ws",  "cos",         "count",     "cross",
    "date",         "date_part",   "date_trunc", "decimal",     "default",   "degrees",
    "dense_rank",   "desc",        "distinct",   "double",      "else",      "end",
    "every",        "except",      "exists",     "exp",         "extract",   "false",
    "filter",       "first_value", "float",      "float4",      "float8",    "floor",
    "from",         "full",        "greatest",   "group",       "hashed",    "having",
    "ilike",        "in",          "initplan",   "inner",       "int2",      "int4",
    "int8",         "integer",     "intersect",  "interval",    "into",      "is",
    "join",         "lag",         "last_value", "lateral",     "lead",      "least",
    "left",         "length",      "like",       "limit",       "ln",        "log",
    "lower",        "lpad",        "ltrim",      "max",         "min",       "mod",
    "not",          "now",         "null",       "nullif",      "nulls",     "numeric",
    "octet_length", "offset",      "on",         "only",        "or",        "order",
    "outer",        "over",        "partition",  "pi",          "position",  "pow",
    "power",        "precision",   "radians",    "rank",        "real",      "replace",
    "returning",    "returns",     "right",      "round",       "row",       "row_number",
    "rpad",         "rtrim",       "select",     "set",         "sign",      "sin",
    "smallint",     "some",        "split_part", "sqrt",        "stddev",    "strpos",
    "substr",       "substring",   "sum",        "tan",         "text",      "then",
    "time",         "timestamp",   "to_char",    "to_number",   "trim",      "true",
    "trunc",        "union",       "upper",      "using",       "values",    "varchar",
    "varying",      "when",        "where"};

// Folds ASCII capitals, then binary-searches, so kPermitidas must stay sorted and lowercase or
// lookups give wrong answers. The name is taken by value, so the caller's text is not changed.
bool Permitida(std::string nombre) {
  for (char& c : nombre) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return std::binary_search(kPermitidas.begin(), kPermitidas.end(), nombre);
}

// Bytes from 0x80 up count as name characters, so a multibyte UTF-8 name is read whole.
bool EmpiezaNombre(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' ||
         static_cast<unsigned char>(c) >= 0x80;
}
// '$' and digits may continue a name but never start one.
bool SigueNombre(char c) { return EmpiezaNombre(c) || (c >= '0' && c <= '9') || c == '$'; }

// The names written before a '(' in a printed expression, outside quoted texts; a name qualified
// by a schema other than pg_catalog counts as not allowed whatever it is.
void FuncionesDeExpresion(std::string_view e, std::vector<std::string>& malas) {
  // Holds the name read just before a '.'. Any token other than spaces clears it, so it only
  // qualifies the name that directly follows.
  std::string esquema;
  std::size_t i = 0;
  const std::size_t n = e.size();
  while (i < n) {
    const char c = e[i];
    std::string nombre;
    // A single-quoted literal is skipped whole, with '' as an escaped quote, so text such as 'f('
    // inside it never counts as a call.
    if (c == '\'') {
      for (++i; i < n; ++i) {
        if (e[i] == '\'') {
          if (i + 1 < n && e[i + 1] == '\'') {
            ++i;
          } else {
            ++i;
            break;
          }
        }
      }
      esquema.clear();
      continue;
    }
    // Double quotes delimit an identifier, and a doubled "" inside it stands for one quote
    // character.
    if (c == '"') {
      for (++i; i < n; ++i) {
        if (e[i] == '"') {
          if (i + 1 < n && e[i + 1] == '"') {
            nombre += '"';
            ++i;
          } else {
            ++i;
            break;
          }
        } else {
          nombre += e[i];
        }
      }
      // A quoted name is never one of the printed words: it must match a function exactly.
      nombre = "\"" + nombre;
    } else if (EmpiezaNombre(c)) {
      while (i < n && SigueNombre(e[i])) nombre += e[i++];
    } else {
      // Spaces keep a pending schema, so in "s . f(" the name f is still tied to s.
      if (c != ' ') esquema.clear();
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < n && e[j] == ' ') ++j;
    // The name becomes the schema of the next one. For example, in "public.abs(x)" abs is reported
    // as "public.abs" even though abs alone is allowed.
    if (j < n && e[j] == '.') {
      esquema = nombre;
      i = j + 1;
      continue;
    }
    // Only a name followed by '(', spaces allowed, counts as a call; column names and bare
    // keywords are ignored.
    if (j < n && e[j] == '(') {
      const bool citado = nombre[0] == '"';
      const std::string limpio = citado ? nombre.substr(1) : nombre;
      const bool en_catalogo = esquema.empty() || esquema == "pg_catalog";
      bool ok = en_catalogo && Permitida(limpio);
      if (ok && citado) {
        // "count"( is count(, but "COUNT"( is no function of the catalogue.
        for (const char k : limpio) ok = ok && !(k >= 'A' && k <= 'Z');
      }
      // A rejected name is reported with its schema and without the quote marker.
      if (!ok) malas.push_back(esquema.empty() ? limpio : esquema + "." + limpio);
    }
    esquema.clear();
  }
}

}  // namespace

std::vector<std::string> FuncionesNoPermitidas(std::string_view plan) {
  // Every JSON string of the plan, decoded; a "Function Name" value is a call without parentheses.
  std::vector<std::string> malas;
  // The previous JSON string, so a value is recognised by the key just before it.
  std::string anterior;
  std::size_t i = 0;
  while (i < plan.size()) {
    if (plan[i] != '"') {
      ++i;
      continue;
    }
    std::string t;
    for (++i; i < plan.size() && plan[i] != '"'; ++i) {
      if (plan[i] == '\\' && i + 1 < plan.size()) {
        ++i;
        switch (plan[i]) {
          case 'n':
            t += ' ';
            break;
          case 't':
            t += ' ';
            break;
          case 'u':
            t += '?';
            i += 4;
            break;  // never part of a name we allow
          default:
            t += plan[i];
        }
      } else {
        t += plan[i];
      }
    }
    ++i;
    if (anterior == "Function Name" && !Permitida(t)) malas.push_back(t);
    // Every string, keys included, is also scanned as an expression, so a call in any plan field
    // is caught.
    FuncionesDeExpresion(t, malas);
    anterior = t;
  }
  // Sorted and deduplicated, so a function used many times is reported once and in a stable order.
  std::sort(malas.begin(), malas.end());
  malas.erase(std::unique(malas.begin(), malas.end()), malas.end());
  return malas;
}

// Each value costs its length plus 2, and each character other than letters, digits, '-', '.' and
// '_' costs 2 more, three bytes in all. For example, {"a b", "7"} gives (3+2+2) + (1+2) = 10.
std::size_t BytesEnRespuesta(const std::vector<std::string>& fila) {
  std::size_t n = 0;
  for (const std::string& v : fila) {
    n += v.size() + 2;
    for (const char c : v) {
      const bool copia = c == '-' || c == '.' || c == '_' || (c >= '0' && c <= '9') ||
                         (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
      if (!copia) n += 2;
    }
  }
  return n;
}

// For example, where sizeof(std::string) is 32 and sizeof(vector) is 24, the row {"ab", a
// 20-character text} costs 48+16+64 = 128. Only the 20-character text reaches the 16-byte
// threshold and adds 20+1+16 = 37, for 165 in all.
std::size_t BytesEnMemoria(const std::vector<std::string>& fila) {
  // A slot of the vector of rows (which may be up to twice as long as the rows it holds), the
  // row's own vector and block, and each text's object and, past the short-string buffer, block.
  constexpr std::size_t kBloque = 16;
  std::size_t n =
      2 * sizeof(std::vector<std::string>) + kBloque + fila.size() * sizeof(std::string);
  for (const std::string& v : fila) {
    if (v.size() >= sizeof(std::string) / 2) n += v.size() + 1 + kBloque;
  }
  return n;
}

std::string MensajeRespuestaExcesiva(std::size_t maximo) {
  return "la respuesta supera el máximo de la pasarela (" +
         IntATexto(static_cast<std::int64_t>(maximo)) +
         " bytes): acote la consulta con WHERE o LIMIT";
}

// Whole seconds print in seconds, anything else in milliseconds: 30000 gives "30 s" and 1500 gives
// "1500 ms".
std::string MensajeLimiteSentencia(std::chrono::milliseconds limite) {
  const std::int64_t ms = limite.count();
  return "sentencia detenida: superó el límite de " +
         (ms % 1000 == 0 ? IntATexto(ms / 1000) + " s" : IntATexto(ms) + " ms") + " de la pasarela";
}

bool EsTablaParque(std::string_view nombre) {
  for (const std::string_view t : kTablas) {
    if (IgualSinMayusculas(nombre, t)) return true;
  }
  return false;
}

// modelo_teorico_etha_molinos is the one farm table excluded here.
bool EsTablaConNid(std::string_view nombre) {
  return EsTablaParque(nombre) && !IgualSinMayusculas(nombre, "modelo_teorico_etha_molinos");
}

std::string PrimeraPalabra(std::string_view sql) {
  std::size_t i = 0;
  for (;;) {
    while (i < sql.size() && (sql[i] == ' ' || sql[i] == '\t' || sql[i] == '\r' || sql[i] == '\n' ||
                              sql[i] == '\f' || sql[i] == '\v')) {
      ++i;
    }
    if (sql.substr(i, 2) == "--") {
      while (i < sql.size() && sql[i] != '\n') ++i;
    } else if (sql.substr(i, 2) == "/*") {
      SaltarComentarioBloque(sql, i);
    } else {
      break;
    }
  }
  std::string palabra;
  while (i < sql.size() && ((sql[i] >= 'a' && sql[i] <= 'z') || (sql[i] >= 'A' && sql[i] <= 'Z'))) {
    char c = sql[i++];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    palabra += c;
  }
  return palabra;
}

void VerificarSentencia(std::string_view sql) {
  if (sql.find('\0') != std::string_view::npos) {
    throw ExcepcionRechazo("sentencia rechazada: contiene un byte nulo");
  }
  const std::string p = PrimeraPalabra(sql);
  // Only the first word is checked here; an empty word is refused too.
  if (p != "select" && p != "insert" && p != "update" && p != "delete") {
    throw ExcepcionRechazo(
        "sentencia rechazada: solo se aceptan SELECT, INSERT, UPDATE y DELETE sobre las tablas "
        "centrales, molinos, curvas_aerogen, modelo_teorico y modelo_teorico_etha_molinos");
  }
}

namespace {

// Reads the text with PostgreSQL's rules; `fin` receives where the first statement ends (its ';',
// or the length of the text). True when text follows that ';'.
bool RecorrerSentenciasPostgres(std::string_view sql, std::size_t& fin) {
  // Stays at the text's length when no ';' appears outside quotes and comments.
  fin = sql.size();
  const auto es_blanco = [](char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
  };
  const auto es_palabra = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           static_cast<unsigned char>(c) >= 0x80;
  };
  bool fin_de_sentencia = false;
  std::size_t i = 0;
  const std::size_t n = sql.size();
  while (i < n) {
    const char c = sql[i];
    if (es_blanco(c)) {
      ++i;
    } else if (sql.substr(i, 2) == "--") {
      while (i < n && sql[i] != '\n') ++i;
    } else if (sql.substr(i, 2) == "/*") {
      SaltarComentarioBloque(sql, i);
    } else if (c == ';') {
      // Only the first ';' sets fin, and later ones as in ";;;" are passed over. Only a token that
      // is neither blank nor a comment after them counts as a second statement, so "select 1; --
      // x" is one statement.
      if (!fin_de_sentencia) fin = i;
      fin_de_sentencia = true;
      ++i;
    } else {
      if (fin_de_sentencia) return true;
      if (c == '\'' || c == '"') {
        // E'...' takes backslash escapes; a doubled quote is a quote in every form.
        const bool escapes = c == '\'' && i > 0 && (sql[i - 1] == 'E' || sql[i - 1] == 'e') &&
                             (i < 2 || !es_palabra(sql[i - 2]));
        ++i;
        while (i < n) {
          if (escapes && sql[i] == '\\') {
            // i may step one past n here; the loop conditions still end the scan.
            i += 2;
          } else if (sql[i] == c) {
            if (i + 1 < n && sql[i + 1] == c) {
              i += 2;
            } else {
              ++i;
              break;
            }
          } else {
            ++i;
          }
        }
      } else if (c == '$' && (i == 0 || !es_palabra(sql[i - 1]))) {
        // $tag$ ... $tag$ (the tag may be empty); a $1 parameter is no quote.
        std::size_t j = i + 1;
        // A tag cannot start with a digit, so in "$1" j stops at once, no '$' follows, and only
        // the '$' is passed over.
        while (j < n && es_palabra(sql[j]) && !(sql[j] >= '0' && sql[j] <= '9' && j == i + 1)) {
          ++j;
        }
        if (j < n && sql[j] == '$') {
          const std::string_view etiqueta = sql.substr(i, j - i + 1);
          const std::size_t cierre = sql.find(etiqueta, j + 1);
          // An unclosed dollar quote runs to the end of the text, so no ';' inside it ends the
          // statement.
          i = cierre == std::string_view::npos ? n : cierre + etiqueta.size();
        } else {
          ++i;
        }
      } else {
        ++i;
      }
    }
  }
  return false;
}

}  // namespace

bool VariasSentenciasPostgres(std::string_view sql) {
  std::size_t fin = 0;
  return RecorrerSentenciasPostgres(sql, fin);
}

std::size_t FinPrimeraSentenciaPostgres(std::string_view sql) {
  std::size_t fin = 0;
  (void)RecorrerSentenciasPostgres(sql, fin);
  return fin;
}

void VerificarLote(const std::vector<std::string>& sentencias) {
  if (sentencias.empty()) throw ExcepcionRechazo("lote rechazado: no trae sentencias");
  for (std::size_t i = 0; i < sentencias.size(); ++i) {
    try {
      VerificarSentencia(sentencias[i]);
    } catch (const ExcepcionRechazo& e) {
      // Positions are one-based. For example, the second of three gives "sentencia 2" and "ninguna
      // de sus 3 sentencias".
      throw ExcepcionRechazo(MensajeSentenciaDeLote(i + 1, sentencias.size(), e.what()));
    }
    // Rows of a SELECT would have nowhere to go, and a read-only one has no place in a write.
    if (PrimeraPalabra(sentencias[i]) == "select") {
      throw ExcepcionRechazo(MensajeSentenciaDeLote(i + 1, sentencias.size(),
                                                    "un lote solo acepta INSERT, UPDATE y DELETE"));
    }
  }
}

std::string MensajeSentenciaDeLote(std::size_t posicion, std::size_t total,
                                   const std::string& motivo) {
  return "lote deshecho, ninguna de sus " + IntATexto(static_cast<std::int64_t>(total)) +
         " sentencias quedó escrita: sentencia " + IntATexto(static_cast<std::int64_t>(posicion)) +
         ": " + motivo;
}

bool TPresupuestoRespuestas::Reservar(std::size_t n) {
  std::size_t actual = enUso_.load();
  do {
    // Testing actual > total_ - n, after n > total_, avoids the wrap-around that actual + n could
    // cause. A failed compare_exchange_weak reloads actual, and the test is redone against the new
    // value.
    if (n > total_ || actual > total_ - n) return false;
  } while (!enUso_.compare_exchange_weak(actual, actual + n));
  return true;
}

// Callers must free only what they reserved, since the unsigned counter would wrap below zero.
void TPresupuestoRespuestas::Liberar(std::size_t n) noexcept { enUso_.fetch_sub(n); }

// Releases this reservation's bytes first, then takes the other's budget and count. The other's
// count is zeroed so those bytes are freed only once.
TReservaRespuesta& TReservaRespuesta::operator=(TReservaRespuesta&& o) noexcept {
  if (this != &o) {
    Soltar();
    p_ = std::move(o.p_);
    n_ = o.n_;
    o.n_ = 0;
  }
  return *this;
}

// Without a budget nothing is counted, n_ included. A refused reservation throws and leaves n_
// unchanged.
void TReservaRespuesta::Agregar(std::size_t n) {
  if (p_ == nullptr) return;
  if (!p_->Reservar(n)) throw ExcepcionMotor(MensajePresupuestoAgotado(p_->total()));
  n_ += n;
}

void TReservaRespuesta::Quitar(std::size_t n) noexcept {
  // Clamped to what is held, so freeing more than was added never releases bytes another answer
  // reserved.
  n = std::min(n, n_);
  if (p_ != nullptr && n > 0) p_->Liberar(n);
  n_ -= n;
}

void TReservaRespuesta::Soltar() noexcept {
  // Returns every byte still held, then forgets them, so a second call frees nothing.
  if (p_ != nullptr && n_ > 0) p_->Liberar(n_);
  n_ = 0;
}

std::string MensajePresupuestoAgotado(std::size_t total) {
  return "pasarela ocupada: las respuestas en curso ya ocupan lo que la pasarela admite (" +
         IntATexto(static_cast<std::int64_t>(total)) +
         " bytes); vuelva a intentarlo o acote la consulta con WHERE o LIMIT";
}

#include "ulectorcsv.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <utility>

#include "errores.h"
#include "numtext.h"

namespace {

bool EsDigito(char c) { return c >= '0' && c <= '9'; }

char Minuscula(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Lower case without blanks, so "Wind Speed" matches "wind speed" and "windspeed".
std::string Clave(std::string_view s) {
  std::string r;
  for (const char c : s) {
    if (c != ' ' && c != '\t') r += Minuscula(c);
  }
  return r;
}

// A number written with the given decimal character and nothing else: digits on both sides.
bool PareceDecimal(std::string_view s, char decimal) {
  s = Recortar(s);
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) s.remove_prefix(1);
  const std::size_t p = s.find(decimal);
  if (p == std::string_view::npos || p == 0 || p + 1 >= s.size()) return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (i != p && !EsDigito(s[i])) return false;
  }
  return true;
}

// A whole part in groups of three digits split by `miles` ("1.234", "12.345.678"), with perhaps a
// fraction after `decimal`: at least one separator.
bool ConMiles(std::string_view s, char miles, char decimal) {
  s = Recortar(s);
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) s.remove_prefix(1);
  const std::size_t d = s.find(decimal);
  std::string_view entera = s.substr(0, d);
  if (d != std::string_view::npos) {
    const std::string_view f = s.substr(d + 1);
    if (f.empty() || f.find_first_not_of("0123456789") != std::string_view::npos) return false;
  }
  const std::size_t p = entera.find(miles);
  // "0.123" is a fraction, never a thousand.
  if (p == std::string_view::npos || p == 0 || p > 3 || entera[0] == '0') return false;
  for (std::size_t i = 0; i < entera.size(); ++i) {
    const bool separador = i >= p && (i - p) % 4 == 0;
    if (separador ? entera[i] != miles : !EsDigito(entera[i])) return false;
  }
  return (entera.size() - p) % 4 == 0;
}

// How many digits a whole number without any mark has ("987", "-15"); 0 when it is not one.
std::size_t CifrasDeEntero(std::string_view s) {
  s = Recortar(s);
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) s.remove_prefix(1);
  if (s.empty() || s.find_first_not_of("0123456789") != std::string_view::npos) return 0;
  return s.size();
}

void AnadirUTF8(std::string& r, std::uint32_t c) {
  if (c < 0x80) {
    r += static_cast<char>(c);
  } else if (c < 0x800) {
    r += static_cast<char>(0xC0 | (c >> 6));
    r += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    r += static_cast<char>(0xE0 | (c >> 12));
    r += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    r += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    r += static_cast<char>(0xF0 | (c >> 18));
    r += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    r += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    r += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// UTF-16 text after its byte-order mark as UTF-8; an unpaired surrogate becomes U+FFFD.
std::string DeUTF16(std::string_view s, bool little_endian) {
  const auto unidad = [&](std::size_t i) -> std::uint32_t {
    const auto a = static_cast<std::uint32_t>(static_cast<unsigned char>(s[i]));
    const auto b = static_cast<std::uint32_t>(static_cast<unsigned char>(s[i + 1]));
    return little_endian ? (a | (b << 8)) : ((a << 8) | b);
  };
  std::string r;
  r.reserve(s.size() / 2);
  for (std::size_t i = 0; i + 1 < s.size(); i += 2) {
    std::uint32_t c = unidad(i);
    if (c >= 0xD800 && c < 0xDC00 && i + 3 < s.size() && unidad(i + 2) >= 0xDC00 &&
        unidad(i + 2) < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (unidad(i + 2) - 0xDC00);
      i += 2;
    } else if (c >= 0xD800 && c < 0xE000) {
      c = 0xFFFD;
    }
    AnadirUTF8(r, c);
  }
  return r;
}

}  // namespace

void ComprobarQueNoEsCarpeta(const std::string& archivo) {
  // A folder opens as a stream whose size is nonsense: refused before it is read.
  std::error_code e;
  if (std::filesystem::is_directory(archivo, e))
    throw ExcepcionES("No puedo leer el archivo: " + archivo + ": es una carpeta");
}

std::string_view Recortar(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) {
    s.remove_suffix(1);
  }
  return s;
}

std::string NombreComparable(std::string_view s) {
  std::string r;
  for (const char c : s) {
    if (c == ' ' || c == '\t') continue;
    r += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return r;
}

bool EsMarcaFaltante(std::string_view s) {
  s = Recortar(s);
  if (s.empty() || s == "-" || s == "#N/A") return true;
  const std::string k = Clave(s);
  return k == "na" || k == "n/a" || k == "nan" || k == "null" || k == "none";
}

std::optional<NReal> LeerReal(std::string_view s, char decimal, char miles) {
  s = Recortar(s);
  if (miles != 0 && s.find(miles) != std::string_view::npos) {
    if (!ConMiles(s, miles, decimal)) return std::nullopt;
    std::string sin;
    for (const char c : s) {
      if (c != miles) sin += c;
    }
    return LeerReal(sin, decimal);
  }
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  if (s.empty() || s.size() > 64) return std::nullopt;
  // from_chars knows neither a comma nor "inf" spelt otherwise; a copy with the point fixes the
  // first, and the finiteness test refuses the second.
  char buf[64];
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c == decimal) {
      buf[i] = '.';
    } else if (c == '.' && decimal != '.') {
      return std::nullopt;
    } else if (EsDigito(c) || c == '-' || c == 'e' || c == 'E' || c == '+' || c == '.') {
      buf[i] = c;
    } else {
      return std::nullopt;
    }
  }
  double x = 0;
  const auto r = std::from_chars(buf, buf + s.size(), x);
  if (r.ec != std::errc() || r.ptr != buf + s.size() || !std::isfinite(x)) return std::nullopt;
  return x;
}

std::string TextoUTF8(std::string_view s) {
  // Valid UTF-8 (which includes plain ASCII) is kept; a lone high byte means Latin-1.
  bool valido = true;
  for (std::size_t i = 0; i < s.size() && valido;) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t n = 0;
    if (c < 0x80) {
      n = 0;
    } else if ((c & 0xE0) == 0xC0 && c >= 0xC2) {
      n = 1;
    } else if ((c & 0xF0) == 0xE0) {
      n = 2;
    } else if ((c & 0xF8) == 0xF0 && c <= 0xF4) {
      n = 3;
    } else {
      valido = false;
      break;
    }
    if (i + n >= s.size() && n > 0) {
      valido = false;
      break;
    }
    for (std::size_t k = 1; k <= n; ++k) {
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) valido = false;
    }
    i += n + 1;
  }
  if (valido) return std::string(s);
  std::string r;
  r.reserve(s.size() + 8);
  for (const char ch : s) AnadirUTF8(r, static_cast<unsigned char>(ch));
  return r;
}

TLectorCSV::TLectorCSV(const std::string& archivo, const TOpcionesCSV& opciones)
    : archivo_(archivo) {
  ComprobarQueNoEsCarpeta(archivo);
  std::ifstream f(archivo, std::ios::binary);
  if (!f.is_open()) throw ExcepcionES("No puedo abrir el archivo: " + archivo);
  f.seekg(0, std::ios::end);
  const std::streamoff largo = f.tellg();
  f.seekg(0, std::ios::beg);
  if (largo > 0) {
    texto_.resize(static_cast<std::size_t>(largo));
    f.read(texto_.data(), largo);
  }
  if (largo < 0 || f.gcount() != largo) {
    // Not a seekable file (a pipe): read it as a stream.
    f.clear();
    f.seekg(0, std::ios::beg);
    std::ostringstream todo;
    todo << f.rdbuf();
    texto_ = std::move(todo).str();
  }
  if (f.bad()) throw ExcepcionES("No puedo leer el archivo: " + archivo);
  Preparar(opciones);
}

TLectorCSV::TLectorCSV(std::string texto, std::string nombre, const TOpcionesCSV& opciones)
    : archivo_(std::move(nombre)), texto_(std::move(texto)) {
  Preparar(opciones);
}

void TLectorCSV::Error(std::int64_t linea, int columna, const std::string& motivo) const {
  std::string m = archivo_ + ", línea " + IntATexto(linea);
  if (columna >= 0) m += ", columna " + NombreColumna(columna);
  throw Excepcion(m + ": " + motivo);
}

std::string TLectorCSV::NombreColumna(int c) const {
  std::string r = IntATexto(c + 1);
  if (c >= 0 && c < NColumnas() && !cabecera_[static_cast<std::size_t>(c)].empty()) {
    r += " «" + cabecera_[static_cast<std::size_t>(c)] + "»";
  }
  return r;
}

void TLectorCSV::Preparar(const TOpcionesCSV& o) {
  // Spreadsheets save "Unicode text" as UTF-16 with a mark: read as the UTF-8 it stands for.
  const bool le = texto_.rfind("\xFF\xFE", 0) == 0, be = texto_.rfind("\xFE\xFF", 0) == 0;
  if (le || be) {
    if (texto_.size() % 2 != 0)
      throw Excepcion(archivo_ + ": el archivo UTF-16 termina a mitad de un carácter");
    texto_ = DeUTF16(std::string_view(texto_).substr(2), le);
  }
  if (texto_.rfind("\xEF\xBB\xBF", 0) == 0) texto_.erase(0, 3);
  // Old Macintosh exports end lines with a lone CR: without any LF the whole file would be one
  // header line and every column "missing".
  if (texto_.find('\n') == std::string::npos)
    std::replace(texto_.begin(), texto_.end(), '\r', '\n');
  // Binary junk ends here rather than as a puzzling number error further down.
  const std::size_t nul = texto_.find('\0');
  if (nul != std::string::npos) {
    std::int64_t linea = 1;
    for (std::size_t i = 0; i < nul; ++i) linea += texto_[i] == '\n' ? 1 : 0;
    Error(linea, -1, "el archivo no es texto (contiene bytes nulos)");
  }
  if (Recortar(texto_).find_first_not_of("\r\n") == std::string_view::npos) {
    Error(1, -1, "el archivo está vacío");
  }

  // Loggers write a preamble of '#' lines before the header, which often starts with '#' too: the
  // last of them is the header.
  if (o.cabecera && o.fila_cabecera > 0) {
    while (linea_ < o.fila_cabecera) {
      const std::size_t fin = texto_.find('\n', pos_);
      if (fin == std::string::npos) {
        Error(linea_, -1,
              "el archivo termina antes de la línea " + IntATexto(o.fila_cabecera) +
                  " de la cabecera");
      }
      pos_ = fin + 1;
      ++linea_;
    }
  } else if (o.cabecera) {
    while (pos_ < texto_.size() && texto_[pos_] == '#') {
      const std::size_t fin = texto_.find('\n', pos_);
      if (fin == std::string::npos || fin + 1 >= texto_.size() || texto_[fin + 1] != '#') break;
      pos_ = fin + 1;
      ++linea_;
    }
  }

  // Delimiter: the candidate seen most often outside quotes on the header line.
  delim_ = o.delimitador != 0 ? o.delimitador : DelimitadorDeLinea(pos_);
  if (o.cabecera && o.es_fecha) BuscarCabecera(o);

  TFilaCSV fila;
  linea_cabecera_ = linea_;
  if (o.cabecera) {
    if (!Cortar(fila)) Error(1, -1, "el archivo está vacío");
    for (const std::string_view c : fila.campos) cabecera_.push_back(TextoUTF8(Recortar(c)));
    // Rows of units between the header and the data: the first non-empty unit of each column.
    unidades_.assign(cabecera_.size(), std::string());
    while (linea_ < linea_datos_ && Cortar(fila)) {
      for (std::size_t c = 0; c < fila.campos.size() && c < unidades_.size(); ++c) {
        if (unidades_[c].empty()) unidades_[c] = TextoUTF8(Recortar(fila.campos[c]));
      }
    }
  }
  const std::size_t inicio = pos_;
  const std::int64_t linea_inicio = linea_;

  // Decimal: a comma only when some field is plainly a comma number and none a point number. A
  // thousands separator is only taken where the numbers leave no doubt: both marks in one number,
  // or points in groups of three where the user said the decimal mark is a comma.
  dec_ = o.decimal;
  miles_ = o.miles;
  std::size_t ancho = cabecera_.size();
  if (dec_ == 0 || miles_ == 0 || !o.cabecera) {
    bool coma = false, punto = false, punto_suelto = false, miles_punto = false,
         ambos_punto = false, ambos_coma = false;
    // Per column: the first "1.234" (line), and whether it holds whole numbers of up to three
    // digits and of more.
    std::vector<std::int64_t> linea_miles;
    std::vector<std::string> ejemplo_miles;
    std::vector<char> entero_corto, entero_largo;
    for (int k = 0; k < 200 && Siguiente(fila); ++k) {
      ancho = std::max(ancho, fila.campos.size());
      if (linea_miles.size() < fila.campos.size()) {
        linea_miles.resize(fila.campos.size(), 0);
        ejemplo_miles.resize(fila.campos.size());
        entero_corto.resize(fila.campos.size(), 0);
        entero_largo.resize(fila.campos.size(), 0);
      }
      for (std::size_t j = 0; j < fila.campos.size(); ++j) {
        const std::string_view c = fila.campos[j];
        const bool mp = ConMiles(c, '.', ',');
        if (mp && linea_miles[j] == 0 && c.find(',') == std::string_view::npos) {
          linea_miles[j] = fila.linea;
          ejemplo_miles[j] = TextoUTF8(Recortar(c));
        }
        if (const std::size_t cifras = CifrasDeEntero(c); cifras > 0)
          (cifras <= 3 ? entero_corto : entero_largo)[j] = 1;
        const bool mc = delim_ != ',' && ConMiles(c, ',', '.');
        miles_punto = miles_punto || mp;
        ambos_punto = ambos_punto || (mp && c.find(',') != std::string_view::npos);
        ambos_coma = ambos_coma || (mc && c.find('.') != std::string_view::npos);
        coma = coma || (delim_ != ',' && PareceDecimal(c, ','));
        const bool p = PareceDecimal(c, '.');
        punto = punto || p;
        punto_suelto = punto_suelto || (p && !mp);
      }
    }
    // "5.123" beside "12,5" may be a thousands point or a file at odds with itself: only a comma
    // decimal the user gave settles it.
    const bool punto_miles = ambos_punto || (o.decimal == ',' && !punto_suelto && miles_punto);
    const bool coma_miles = !punto_miles && ambos_coma;
    if (dec_ == 0) dec_ = punto_miles ? ',' : coma_miles ? '.' : coma && !punto ? ',' : '.';
    if (miles_ == 0) {
      if (dec_ == ',' && punto_miles) miles_ = '.';
      if (dec_ == '.' && coma_miles) miles_ = ',';
    }
    // "987" above "1.234" in a column, and no number of the file with another decimal: a power in
    // kW with a thousands point reads a thousand times too small as decimals, and nothing in the
    // file tells which it is.
    if (o.decimal == 0 && delim_ != ',' && dec_ == '.' && miles_ == 0 && !punto_suelto && !coma) {
      for (std::size_t j = 0; j < linea_miles.size(); ++j) {
        if (linea_miles[j] == 0 || entero_corto[j] == 0 || entero_largo[j] != 0) continue;
        Error(linea_miles[j], static_cast<int>(j),
              "no sé si el punto separa los decimales o los miles: la columna tiene números "
              "enteros y otros como «" +
                  ejemplo_miles[j] + "»; indique --decimal . o --decimal , (punto de miles)");
      }
    }
    pos_ = inicio;
    linea_ = linea_inicio;
  }
  pos_datos_ = inicio;
  linea_datos_ = linea_inicio;
  if (!o.cabecera) cabecera_.assign(ancho, std::string());
  if (cabecera_.empty()) Error(linea_cabecera_, -1, "la cabecera no tiene columnas");
  // From here on, past the guesses made on the first rows: a header not found is told first.
  cabecera_leida_ = o.cabecera && o.exportacion;
}

char TLectorCSV::DelimitadorDeLinea(std::size_t pos) const {
  const char candidatos[] = {',', ';', '\t', '|'};
  std::size_t cuentas[4] = {0, 0, 0, 0};
  bool comillas = false;
  for (std::size_t i = pos; i < texto_.size() && (comillas || texto_[i] != '\n'); ++i) {
    if (texto_[i] == '"') comillas = !comillas;
    if (comillas) continue;
    for (std::size_t k = 0; k < 4; ++k) cuentas[k] += texto_[i] == candidatos[k] ? 1U : 0U;
  }
  char d = ',';
  std::size_t mejor = 0;
  for (std::size_t k = 0; k < 4; ++k) {
    if (cuentas[k] > mejor) {
      mejor = cuentas[k];
      d = candidatos[k];
    }
  }
  return d;
}

void TLectorCSV::BuscarCabecera(const TOpcionesCSV& o) {
  const std::size_t pos0 = pos_;
  const std::int64_t linea0 = linea_;
  const char delim0 = delim_;
  struct TRegistro {
    std::size_t pos;
    std::int64_t linea;
    std::size_t campos;
    int fecha;  // column of its first stamp, or -1
  };
  // The next `cuantos` records from pos_, blank lines left out.
  const auto leer = [&](std::size_t cuantos) {
    std::vector<TRegistro> r;
    TFilaCSV f;
    while (r.size() < cuantos) {
      const std::size_t p = pos_;
      if (!Cortar(f)) break;
      if (f.campos.size() == 1 && Recortar(f.campos[0]).empty()) continue;
      int fecha = -1;
      for (std::size_t c = 0; c < f.campos.size() && fecha < 0; ++c) {
        if (o.es_fecha(Recortar(f.campos[c]))) fecha = static_cast<int>(c);
      }
      r.push_back({p, f.linea, f.campos.size(), fecha});
    }
    return r;
  };
  const auto volver = [&](std::size_t p, std::int64_t l) {
    pos_ = p;
    linea_ = l;
  };
  constexpr std::size_t kLineasBuscadas = 30;
  try {
    // The usual file: stamps right under the header.
    const std::vector<TRegistro> dos = leer(2);
    volver(pos0, linea0);
    if (dos.size() < 2 || dos[1].fecha >= 0) return;
    // The places of the candidate headers.
    std::vector<TRegistro> candidatos{dos[0]};
    if (o.fila_cabecera == 0) candidatos = leer(kLineasBuscadas);
    for (const TRegistro& c : candidatos) {
      delim_ = o.delimitador != 0 ? o.delimitador : DelimitadorDeLinea(c.pos);
      volver(c.pos, c.linea);
      const std::vector<TRegistro> r = leer(5);
      if (r.size() < 3 || r[0].campos < 3) continue;
      // Past at most two rows of units, two rows with a stamp in the same column and as many
      // fields as the header.
      for (std::size_t j = 1; j <= 3 && j + 1 < r.size(); ++j) {
        if (r[j].fecha < 0) continue;
        if (r[j + 1].fecha == r[j].fecha && r[j].campos == r[0].campos &&
            r[j + 1].campos == r[0].campos) {
          volver(c.pos, c.linea);
          linea_datos_ = r[j].linea;
          return;
        }
        break;
      }
    }
    busqueda_ = candidatos.size() > 1 ? "las líneas " + IntATexto(candidatos.front().linea) +
                                            " a " + IntATexto(candidatos.back().linea)
                                      : "la línea " + IntATexto(candidatos.front().linea);
  } catch (const Excepcion&) {
    // A preamble that does not cut as a table (an unclosed quote) ends the search.
  }
  delim_ = delim0;
  volver(pos0, linea0);
}

std::string_view TLectorCSV::Unidad(int columna) const {
  if (columna < 0 || static_cast<std::size_t>(columna) >= unidades_.size()) return {};
  return unidades_[static_cast<std::size_t>(columna)];
}

bool TLectorCSV::Cortar(TFilaCSV& fila) {
  fila.campos.clear();
  propios_.clear();
  if (pos_ >= texto_.size()) return false;
  fila.linea = linea_;
  const std::string_view t = texto_;
  std::size_t i = pos_;
  for (;;) {
    if (i < t.size() && t[i] == '"') {
      // Quoted field: runs to the next lone quote; doubled quotes stand for one.
      const std::size_t ini = i + 1;
      std::size_t j = ini;
      bool doble = false;
      for (;;) {
        if (j >= t.size())
          Error(fila.linea, static_cast<int>(fila.campos.size()), "comillas sin cerrar");
        if (t[j] == '"') {
          if (j + 1 < t.size() && t[j + 1] == '"') {
            doble = true;
            j += 2;
            continue;
          }
          break;
        }
        if (t[j] == '\n') ++linea_;
        ++j;
      }
      std::string_view campo = t.substr(ini, j - ini);
      if (doble) {
        std::string s;
        for (std::size_t k = 0; k < campo.size(); ++k) {
          s += campo[k];
          if (campo[k] == '"') ++k;
        }
        propios_.push_back(std::move(s));
        campo = propios_.back();
      }
      fila.campos.push_back(campo);
      i = j + 1;
      while (i < t.size() && (t[i] == ' ' || t[i] == '\t') && t[i] != delim_) ++i;
      if (i < t.size() && t[i] == '\r') ++i;
      if (i < t.size() && t[i] != delim_ && t[i] != '\n') {
        Error(linea_, static_cast<int>(fila.campos.size()) - 1,
              "texto después de las comillas de cierre");
      }
    } else {
      std::size_t j = i;
      while (j < t.size() && t[j] != delim_ && t[j] != '\n') ++j;
      std::string_view campo = t.substr(i, j - i);
      if (!campo.empty() && campo.back() == '\r' && (j >= t.size() || t[j] == '\n')) {
        campo.remove_suffix(1);
      }
      fila.campos.push_back(campo);
      i = j;
    }
    if (i >= t.size()) {
      pos_ = t.size();
      return true;
    }
    if (t[i] == '\n') {
      ++linea_;
      pos_ = i + 1;
      return true;
    }
    ++i;  // the delimiter
  }
}

void TLectorCSV::Rebobinar() {
  pos_ = pos_datos_;
  linea_ = linea_datos_;
}

bool TLectorCSV::EsCabecera(const TFilaCSV& fila) const {
  if (fila.campos.size() < cabecera_.size()) return false;
  for (std::size_t c = 0; c < fila.campos.size(); ++c) {
    std::string_view x = Recortar(fila.campos[c]);
    if (c == 0 && x.starts_with("\xEF\xBB\xBF")) x = Recortar(x.substr(3));
    if (c >= cabecera_.size()) {
      if (!x.empty()) return false;
    } else if (x != cabecera_[c]) {
      // A Latin-1 header is kept in UTF-8; a stamp or a number is plain ASCII and differs as it is.
      const bool ascii = std::all_of(x.begin(), x.end(),
                                     [](char k) { return static_cast<unsigned char>(k) < 0x80; });
      if (ascii || TextoUTF8(x) != cabecera_[c]) return false;
    }
  }
  return true;
}

bool TLectorCSV::Siguiente(TFilaCSV& fila) {
  while (Cortar(fila)) {
    if (fila.campos.size() == 1 && Recortar(fila.campos[0]).empty()) continue;
    if (cabecera_leida_) {
      // Spreadsheets end a table with rows of bare delimiters, and exports joined end to end
      // repeat their header line: neither holds a value.
      const bool vacia = std::all_of(fila.campos.begin(), fila.campos.end(),
                                     [](std::string_view c) { return Recortar(c).empty(); });
      if (vacia || EsCabecera(fila)) continue;
    }
    // What a row holds past its header's last column is not dropped: an unquoted "1,234" in a
    // comma file splits in two and moves every later value into its neighbour's column.
    for (std::size_t c = cabecera_leida_ ? cabecera_.size() : fila.campos.size();
         c < fila.campos.size(); ++c) {
      if (Recortar(fila.campos[c]).empty()) continue;
      Error(fila.linea, static_cast<int>(c),
            "la fila tiene " + IntATexto(static_cast<std::int64_t>(fila.campos.size())) +
                " campos y la cabecera " + IntATexto(static_cast<std::int64_t>(cabecera_.size())) +
                ": ¿un número con coma de miles sin comillas, o una columna sin nombre?");
    }
    return true;
  }
  return false;
}

std::optional<int> TLectorCSV::BuscarColumna(std::string_view nombre) const {
  nombre = Recortar(nombre);
  if (nombre.empty()) return std::nullopt;
  const std::string n = TextoUTF8(nombre);
  for (std::size_t c = 0; c < cabecera_.size(); ++c) {
    if (cabecera_[c] == n) return static_cast<int>(c);
  }
  const std::string k = Clave(n);
  for (std::size_t c = 0; c < cabecera_.size(); ++c) {
    if (Clave(cabecera_[c]) == k) return static_cast<int>(c);
  }
  std::int32_t numero = 0;
  if (TextoAEnteroOk(nombre, numero) && numero >= 1 && numero <= NColumnas()) return numero - 1;
  return std::nullopt;
}

int TLectorCSV::Columna(std::string_view nombre) const {
  if (const auto c = BuscarColumna(nombre)) return *c;
  std::string lista;
  for (const std::string& h : cabecera_) lista += (lista.empty() ? "" : ", ") + ("«" + h + "»");
  Error(linea_cabecera_, -1, "no hay columna «" + TextoUTF8(nombre) + "» (hay " + lista + ")");
}

std::string_view TLectorCSV::Campo(const TFilaCSV& fila, int columna) const {
  if (columna < 0 || static_cast<std::size_t>(columna) >= fila.campos.size()) {
    Error(fila.linea, columna,
          "falta el campo (la fila tiene " +
              IntATexto(static_cast<std::int64_t>(fila.campos.size())) + ")");
  }
  return fila.campos[static_cast<std::size_t>(columna)];
}

std::optional<NReal> TLectorCSV::Real(const TFilaCSV& fila, int columna) const {
  const std::string_view s = Campo(fila, columna);
  if (const auto x = LeerReal(s, dec_, miles_)) return x;
  if (EsMarcaFaltante(s)) return std::nullopt;
  // The decimal mark is guessed from the first rows; a file whose first comma number comes later
  // is told how to say it.
  const bool coma = dec_ == '.' && delim_ != ',' && LeerReal(s, ',').has_value();
  Error(fila.linea, columna,
        "no es un número: «" + TextoUTF8(Recortar(s).substr(0, 40)) + "»" +
            (coma ? " (si la coma es el separador decimal, indique --decimal ,)" : ""));
}

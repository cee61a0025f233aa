/*
 * Converts numbers to text and back without the C locale. Most output forms run std::to_chars
 * scientific text through TCientifico (sign, digit string, decimal exponent of the first digit)
 * and then assemble the file, extended, general or exponent form from those parts; RealAFijo uses
 * to_chars fixed output directly. The general, fixed and exponent forms read the decimal separator
 * from FormatosActuales() on every call, while file and extended notation always write '.'. On
 * input, PatronReal checks the grammar and estimates the magnitude before from_chars runs, so an
 * out-of-range result can be sorted into underflow or overflow. Every real-to-integer conversion
 * passes one range check that raises.
 */
#include "numtext.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>

#include "formatos.h"

namespace {

// Splits a to_chars scientific text "[-]d.ddde[+-]xx" into sign, mantissa digits (no point) and
// the decimal exponent of the first digit.
struct TCientifico {
  bool negativo = false;
  std::string digitos;
  int exponente = 0;
};

template <typename T>
TCientifico Cientifico(T x, int decimales) {
  // 128 characters are enough here: the most decimals any caller asks for is 99 (from
  // RealAExponente), plus the sign, the point and the exponent.
  std::array<char, 128> buf{};
  const auto r = std::to_chars(buf.data(), buf.data() + buf.size(), x,
                               std::chars_format::scientific, decimales);
  const std::string_view s(buf.data(), static_cast<std::size_t>(r.ptr - buf.data()));
  TCientifico c;
  std::size_t i = 0;
  if (s[i] == '-') {
    c.negativo = true;
    ++i;
  }
  // The point is skipped and the digits are kept. Example: 1234.5 with 14 decimals gives
  // "1.23450000000000e+03", so digitos is "123450000000000" and exponente is 3.
  for (; i < s.size() && s[i] != 'e'; ++i) {
    if (s[i] != '.') c.digitos += s[i];
  }
  ++i;  // 'e'
  const bool neg_exp = s[i] == '-';
  ++i;
  int e = 0;
  // to_chars writes at least two exponent digits; this loop reads however many there are.
  for (; i < s.size(); ++i) e = e * 10 + (s[i] - '0');
  c.exponente = neg_exp ? -e : e;
  return c;
}

std::string NoFinito(double x) {
  if (std::isnan(x)) return "NAN";
  // Only non-finite values reach this function, so anything that is not NaN is an infinity and its
  // sign picks the text.
  return x < 0 ? "-INF" : "INF";
}

std::string Exponente(int e, int min_digitos, bool signo_mas) {
  std::string d = std::to_string(e < 0 ? -e : e);
  while (static_cast<int>(d.size()) < min_digitos) d.insert(d.begin(), '0');
  if (e < 0) return "-" + d;
  return signo_mas ? "+" + d : d;
}

// Mantissa "d.ddd" from the digit string with the given separator.
std::string Mantisa(const std::string& digitos, char sep) {
  // Cientifico always yields at least one digit, so digitos[0] exists.
  std::string m(1, digitos[0]);
  if (digitos.size() > 1) {
    m += sep;
    m.append(digitos, 1, std::string::npos);
  }
  return m;
}

std::string NotacionFija(const TCientifico& c, std::size_t decimales_mantisa, int digitos_exp) {
  // A positive value gets a blank, so positive and negative texts have the same width.
  std::string s = c.negativo ? "-" : " ";
  std::string d = c.digitos;
  // The digits are padded or cut to exactly decimales_mantisa + 1. Example: 1.5 in file notation
  // gives " 1.5000000000000000E+000".
  d.resize(decimales_mantisa + 1, '0');
  s += Mantisa(d, '.');
  s += 'E';
  s += Exponente(c.exponente, digitos_exp, true);
  return s;
}

}  // namespace

std::string RealANotacionArchivo(NReal x) {
  if (!std::isfinite(x)) return NoFinito(x);
  // -0.0 compares equal to 0.0, and assigning +0 drops the sign, so to_chars writes no '-'.
  if (x == 0.0) x = 0.0;  // -0 writes as the blank form
  return NotacionFija(Cientifico(x, 16), 16, 3);
}

std::string RealANotacionExtendida(long double x) {
  if (!std::isfinite(x)) return NoFinito(static_cast<double>(x));
  if (x == 0.0L) x = 0.0L;
  // 20 decimals plus the leading digit give the 21 significant digits of the extended form.
  return NotacionFija(Cientifico(x, 20), 20, 4);
}

namespace {

// The general form from `c`, whatever its number of digits.
std::string General(TCientifico c) {
  while (c.digitos.size() > 1 && c.digitos.back() == '0') c.digitos.pop_back();
  const char sep = FormatosActuales().separador_decimal;
  const int e = c.exponente;  // value = d.ddd x 10^e
  std::string s = c.negativo ? "-" : "";
  // e + 1 is the number of integer digits. 1e15 (e = 15) goes to scientific as "1E15". 0.0001 (e =
  // -4) stays fixed as "0.0001". 0.00001 (e = -5) becomes "1E-5".
  if (e + 1 > 15 || e + 1 < -3) {
    s += Mantisa(c.digitos, sep);
    s += 'E';
    // The general form writes the exponent with no '+' and no zero padding.
    s += Exponente(e, 0, false);
    return s;
  }
  const int n = static_cast<int>(c.digitos.size());
  if (e >= 0) {
    std::string entera = c.digitos.substr(0, static_cast<std::size_t>(std::min(n, e + 1)));
    // Missing integer digits are padded with zeros. Example: 1.2e5 has digits "12" and e = 5,
    // which gives "120000" with no separator.
    entera.resize(static_cast<std::size_t>(e + 1), '0');
    s += entera;
    if (n > e + 1) {
      s += sep;
      s.append(c.digitos, static_cast<std::size_t>(e + 1), std::string::npos);
    }
  } else {
    s += '0';
    s += sep;
    // Writes -e - 1 zeros after the separator. Example: e = -3 with digits "25" gives "0.0025".
    s.append(static_cast<std::size_t>(-e - 1), '0');
    s += c.digitos;
  }
  return s;
}

}  // namespace

std::string RealAGeneral(NReal x) {
  if (!std::isfinite(x)) return NoFinito(x);
  if (x == 0.0) return "0";
  // 14 decimals after the first digit make 15 significant digits, rounded by to_chars.
  return General(Cientifico(x, 14));
}

std::string RealAGeneralExacto(NReal x) {
  if (!std::isfinite(x)) return NoFinito(x);
  if (x == 0.0) return "0";
  TCientifico c = Cientifico(x, 14);
  // The 15 digits are rebuilt as an integer mantissa times 10^(e-14) and read back. Example: 0.1
  // gives "100000000000000e-15", which reads back as 0.1, so 15 digits are kept.
  std::string texto = c.digitos + "e" + std::to_string(c.exponente - 14);
  NReal leido = 0;
  (void)std::from_chars(texto.data(), texto.data() + texto.size(), leido);
  // The sign is not in the rebuilt text, so magnitudes are compared. A mismatch, including a
  // failed read that leaves leido at 0, switches to 17 significant digits.
  if (std::fabs(leido) != std::fabs(x)) c = Cientifico(x, 16);
  return General(c);
}

std::string RealAFijo(NReal x, int ancho, int decimales) {
  std::string s;
  if (!std::isfinite(x)) {
    s = NoFinito(x);
  } else {
    // Room for the 309 integer digits of the largest double and every decimal asked for; beyond
    // the exact binary expansion the decimals are zeros anyway.
    decimales = std::clamp(decimales, 0, 1100);
    // 320 covers the integer digits, the sign and the point of any finite double.
    std::string buf(320 + static_cast<std::size_t>(decimales), '\0');
    const auto r =
        std::to_chars(buf.data(), buf.data() + buf.size(), x, std::chars_format::fixed, decimales);
    s.assign(buf.data(), r.ptr);
    const char sep = FormatosActuales().separador_decimal;
    for (char& ch : s) {
      if (ch == '.') ch = sep;
    }
  }
  // The width padding also applies to "NAN" and "INF".
  if (static_cast<int>(s.size()) < ancho)
    s.insert(0, static_cast<std::size_t>(ancho) - s.size(), ' ');
  return s;
}

std::string RealAExponente(NReal x, int precision, int digitos) {
  if (!std::isfinite(x)) return NoFinito(x);
  precision = std::clamp(precision, 1, 100);  // the digits must fit the conversion buffer
  if (x == 0.0) x = 0.0;
  // precision - 1 decimals give precision significant digits. Example: 1234 with precision 3 and
  // digitos 2 gives "1.23E+03".
  const TCientifico c = Cientifico(x, precision - 1);
  std::string s = c.negativo ? "-" : "";
  s += Mantisa(c.digitos, FormatosActuales().separador_decimal);
  s += 'E';
  s += Exponente(c.exponente, std::min(std::max(digitos, 0), 4), true);
  return s;
}

std::string RealAFijoPrecision(NReal x, int precision, int decimales) {
  if (!std::isfinite(x)) return NoFinito(x);
  // Example: with precision 3, 1500 reaches 1000, so it gives "1.50E+03", while 999.5 stays in
  // fixed form.
  if (x != 0.0 && std::fabs(x) >= std::pow(10.0, precision)) return RealAExponente(x, precision, 2);
  return RealAFijo(x, 0, decimales);
}

std::string IntATexto(std::int64_t v, int ancho) {
  // The '-' of a negative value counts toward the width.
  std::string s = std::to_string(v);
  if (static_cast<int>(s.size()) < ancho)
    s.insert(0, static_cast<std::size_t>(ancho) - s.size(), ' ');
  return s;
}

std::string IntAHex(std::uint32_t v, int digitos) {
  std::array<char, 16> buf{};
  const auto r = std::to_chars(buf.data(), buf.data() + buf.size(), v, 16);
  std::string s(buf.data(), r.ptr);
  for (char& ch : s) {
    // to_chars writes lower-case hexadecimal digits, so they are raised here.
    if (ch >= 'a' && ch <= 'f') ch = static_cast<char>(ch - 'a' + 'A');
  }
  if (static_cast<int>(s.size()) < digitos)
    s.insert(0, static_cast<std::size_t>(digitos) - s.size(), '0');
  return s;
}

bool TextoAEnteroOk(std::string_view texto, std::int32_t& valor) noexcept {
  std::size_t i = 0;
  while (i < texto.size() && (texto[i] == ' ' || texto[i] == '\t')) ++i;
  bool negativo = false;
  if (i < texto.size() && (texto[i] == '+' || texto[i] == '-')) {
    negativo = texto[i] == '-';
    ++i;
  }
  // Empty text, blanks alone or a bare sign are rejected.
  if (i >= texto.size()) return false;
  std::int64_t v = 0;
  for (; i < texto.size(); ++i) {
    const char ch = texto[i];
    if (ch < '0' || ch > '9') return false;
    v = v * 10 + (ch - '0');
    // 2147483648 is allowed so that "-2147483648" parses. Checking inside the loop stops a long
    // digit run before the 64-bit accumulator could overflow.
    if (v > 2147483648LL) return false;
  }
  if (negativo) v = -v;
  // A positive 2147483648 is rejected here; no lower check is needed because the loop already caps
  // the magnitude.
  if (v > std::numeric_limits<std::int32_t>::max()) return false;
  valor = static_cast<std::int32_t>(v);
  return true;
}

std::int32_t TextoAEntero(std::string_view texto) {
  std::int32_t v = 0;
  if (!TextoAEnteroOk(texto, v)) {
    throw ExcepcionConversion("'" + std::string(texto) + "' is not a valid integer value");
  }
  return v;
}

namespace {

// Checks [digits][.digits][(E|e)[sign]digits] with at least one mantissa digit, and finds the
// decimal exponent of the leading non-zero digit (very negative for zero), which tells an
// underflow from an overflow when the conversion reports the value out of range.
bool PatronReal(std::string_view t, long& magnitud) noexcept {
  std::size_t i = 0, digitos = 0;
  long enteras = 0;     // integer digits after leading zeros
  long ceros_frac = 0;  // zeros after the point before the first non-zero digit
  bool visto_no_cero = false;
  while (i < t.size() && t[i] >= '0' && t[i] <= '9') {
    if (t[i] != '0') visto_no_cero = true;
    if (visto_no_cero) ++enteras;
    ++i, ++digitos;
  }
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') {
      if (t[i] != '0') visto_no_cero = true;
      if (!visto_no_cero) ++ceros_frac;
      ++i, ++digitos;
    }
  }
  if (digitos == 0) return false;
  long exponente = 0;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    bool negativo = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
      negativo = t[i] == '-';
      ++i;
    }
    std::size_t de = 0;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') {
      // The exponent stops growing near 10^9, which keeps the long from overflowing while keeping
      // the magnitude's sign, the only thing the caller uses.
      if (exponente < 100000000) exponente = exponente * 10 + (t[i] - '0');
      ++i, ++de;
    }
    if (de == 0) return false;
    if (negativo) exponente = -exponente;
  }
  if (i != t.size()) return false;
  if (!visto_no_cero) {
    // A value of all zeros gets the underflow side.
    magnitud = -1000000000;
  } else {
    // Examples: "123.4e2" has 3 integer digits, giving 2 + 2 = 4. "0.005" has 2 leading fraction
    // zeros, giving -3.
    magnitud = (enteras > 0 ? enteras - 1 : -(ceros_frac + 1)) + exponente;
  }
  return true;
}

// Unsigned decimal number of the pattern above; underflow reads as 0, overflow fails.
template <typename T>
bool TextoARealSinSigno(std::string_view t, T& valor) noexcept {
  long magnitud = 0;
  if (!PatronReal(t, magnitud)) return false;
  // from_chars takes no '+' in some versions, so the exponent's '+' is removed.
  std::string limpio(t);
  // PatronReal allows at most one exponent marker, so the first 'e' or 'E' is the one.
  if (const auto p = limpio.find_first_of("eE");
      p != std::string::npos && p + 1 < limpio.size() && limpio[p + 1] == '+') {
    limpio.erase(p + 1, 1);
  }
  T v = 0;
  const auto r =
      std::from_chars(limpio.data(), limpio.data() + limpio.size(), v, std::chars_format::general);
  if (r.ec == std::errc::result_out_of_range) {
    // A magnitude of 0 or more means the leading digit is at 10^0 or above. So "1e400" fails,
    // while "1e-400" reads as 0.
    if (magnitud >= 0) return false;  // overflow
    v = 0;                            // underflow reads as 0
  } else if (r.ec != std::errc() || r.ptr != limpio.data() + limpio.size()) {
    return false;
  }
  if (!std::isfinite(v)) return false;
  valor = v;
  return true;
}

}  // namespace

bool TextoARealArchivo(std::string_view token, NReal& valor) noexcept {
  std::string_view t = token;
  bool negativo = false;
  // Only one sign character is removed; a second one fails PatronReal, which needs a digit or '.'
  // first.
  if (!t.empty() && (t[0] == '+' || t[0] == '-')) {
    negativo = t[0] == '-';
    t.remove_prefix(1);
  }
  double v = 0.0;
  if (!TextoARealSinSigno(t, v)) return false;
  valor = negativo ? -v : v;
  return true;
}

bool TextoARealExtendido(std::string_view texto, long double& valor) noexcept {
  // No sign is accepted here, so a leading '+' or '-' fails.
  return TextoARealSinSigno(texto, valor);
}

NReal TextoARealArchivo(std::string_view token) {
  NReal v = 0.0;
  if (!TextoARealArchivo(token, v)) {
    throw ExcepcionConversion("'" + std::string(token) + "' is not a valid floating point value");
  }
  return v;
}

void VerificarFinito(NReal x) {
  if (!std::isfinite(x)) throw Excepcion("valor no finito");
}

namespace {

std::int32_t ARangoEntero(NReal x, const char* operacion) {
  // The range test is written so that NaN fails it too.
  if (!(x >= -2147483648.0 && x <= 2147483647.0)) {
    throw Excepcion(std::string("Operación de punto flotante no válida: ") + operacion + "(" +
                    RealAGeneral(x) + ")");
  }
  // The bounds are inclusive: 2147483647.0 passes and 2147483648.0 raises. Callers pass values
  // that are already whole numbers.
  return static_cast<std::int32_t>(x);
}

}  // namespace

TDAofNInt ParseIntList(std::string texto, char separador) {
  TDAofNInt res;
  while (!texto.empty()) {
    const std::string tk = NextTokenSep(texto, separador);
    // An empty token is skipped. Any other token goes through TextoAEntero, which raises on bad
    // text.
    if (!tk.empty()) res.push_back(TextoAEntero(tk));
  }
  return res;
}

std::int32_t TruncToInt(NReal x) { return ARangoEntero(std::trunc(x), "trunc"); }

// nearbyint follows the current rounding mode; under the default mode a tie such as 2.5 goes to 2.
std::int32_t NintToInt(NReal x) { return ARangoEntero(std::nearbyint(x), "round"); }

std::int32_t FloorToInt(NReal x) { return ARangoEntero(std::floor(x), "floor"); }

std::int32_t CeilToInt(NReal x) { return ARangoEntero(std::ceil(x), "ceil"); }

#pragma once

#include <array>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "uinforme.h"

// A page opened in headless Chromium: the document as the browser left it after its scripts ran,
// and what the report's own check found (charts drawn, their series, script errors).
namespace prueba_informe {

// The browser on the PATH, or nothing (the tests that need it skip).
inline std::optional<std::string> Navegador() {
  std::string n = NavegadorParaPDF();
  if (n.empty()) return std::nullopt;
  return n;
}

// What a shell command writes on its standard output.
inline std::string SalidaDe(const std::string& orden) {
  std::unique_ptr<FILE, int (*)(FILE*)> tubo(popen(orden.c_str(), "r"), pclose);
  std::string t;
  if (!tubo) return t;
  std::array<char, 65536> b{};
  for (std::size_t n; (n = fread(b.data(), 1, b.size(), tubo.get())) > 0;) t.append(b.data(), n);
  return t;
}

// The document after the page's scripts ran; `perfil` is a throwaway profile folder.
inline std::string VolcarDOM(const std::string& navegador, const std::string& archivo,
                             const std::string& perfil) {
  const std::string orden =
      "'" + navegador +
      "' --headless --disable-gpu --no-sandbox --no-first-run "
      "--disable-extensions --user-data-dir='" +
      perfil + "' --window-size=1280,1000 --virtual-time-budget=5000 --dump-dom 'file://" +
      std::filesystem::absolute(archivo).string() + "' 2>/dev/null";
  return SalidaDe(orden);
}

// Text between the first `desde` and the next `hasta`, markup entities of text nodes undone.
inline std::string Entre(const std::string& s, const std::string& desde, const std::string& hasta) {
  const std::size_t i = s.find(desde);
  if (i == std::string::npos) return {};
  const std::size_t j = s.find(hasta, i + desde.size());
  std::string t = s.substr(i + desde.size(), j == std::string::npos ? 0 : j - i - desde.size());
  for (const auto& [e, c] : std::vector<std::pair<std::string, std::string>>{
           {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&amp;", "&"}}) {
    for (std::size_t k; (k = t.find(e)) != std::string::npos;) t.replace(k, e.size(), c);
  }
  return t;
}

// The report's own account of what it drew.
inline nlohmann::json Verificacion(const std::string& dom) {
  const std::string t = Entre(dom, "<pre id=\"verificacion-graficos\" hidden=\"\">", "</pre>");
  if (t.empty()) return nullptr;
  return nlohmann::json::parse(t, nullptr, false);
}

// The exact values (data-v) of the cells of the table row with the given id.
inline std::vector<double> ValoresFila(const std::string& dom, const std::string& id) {
  std::vector<double> r;
  const std::string fila = Entre(dom, "<tr id=\"" + id + "\">", "</tr>");
  for (std::size_t k = 0; (k = fila.find("data-v=\"", k)) != std::string::npos;) {
    k += 8;
    double x = 0;
    std::from_chars(fila.data() + k, fila.data() + fila.find('"', k), x);
    r.push_back(x);
  }
  return r;
}

// The text of a PDF as pdftotext lays it out (one line a table row), or nothing when pdftotext is
// not installed.
inline std::optional<std::string> TextoPDF(const std::string& archivo) {
  if (std::system("command -v pdftotext >/dev/null 2>&1") != 0) return std::nullopt;
  return SalidaDe("pdftotext -layout -enc UTF-8 '" + archivo + "' - 2>/dev/null");
}

}  // namespace prueba_informe

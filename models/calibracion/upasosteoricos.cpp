/*
 * Keeps each sample's theoretical pass beside the exact inputs that gave it, for one model text,
 * in memory and optionally in one file per model in a shared folder. Preparar resets the slots
 * when the text changes and loads that file; PotenciaMCConPasos looks passes up with Buscar and
 * stores new ones with Guardar; Conservar writes them back and prunes the folder.
 */
#include "upasosteoricos.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <sstream>
#include <utility>

#include "archivoatomico.h"
#include "carpetas.h"
#include "formatos.h"
#include "huella.h"

namespace {

// Equal bit for bit: -0 and 0, or two NaNs of other payloads, are other inputs.
bool Iguales(const TEntradaPaso& a, const TEntradaPaso& b) {
  // Compares the raw bytes, so a lookup hits only for inputs identical in every bit.
  return std::memcmp(&a, &b, sizeof a) == 0;
}

bool Iguales(const TPasoTeorico& a, const TPasoTeorico& b) {
  // calma as a bool, since the file stores it as 0 or 1; the three powers byte for byte.
  return a.calma == b.calma && std::memcmp(&a.P_a, &b.P_a, sizeof a.P_a) == 0 &&
         std::memcmp(&a.P_b, &b.P_b, sizeof a.P_b) == 0 && std::memcmp(&a.d, &b.d, sizeof a.d) == 0;
}

// Empty until FijarCarpetaPasosTeoricos sets it; Preparar reads no file while it is empty.
std::string& Carpeta() {
  static std::string c;
  return c;
}

// The kept file: this line, the model's text as 8 bytes of length and its bytes, 1.0 as the
// machine writes doubles (a file of another byte order or format is not read), the number of
// passes, per pass its sample, its 4 inputs and its result (9 numbers of 8 bytes), and the
// fingerprint of all that as 16 hexadecimal digits.
constexpr std::string_view kCabecera = "pasos teoricos 1\n";
// Doubles are written as raw bytes, so the layout depends on this; the stored 1.0 then rejects
// files of another byte order.
static_assert(sizeof(NReal) == 8 && std::numeric_limits<NReal>::is_iec559);
constexpr std::size_t kBytesPorPaso = 9 * 8;
constexpr std::size_t kBytesHuella = 16;

std::string HuellaDe(std::string_view b) {
  THuella h;
  h.Bytes(b.data(), b.size());
  return h.Hex();
}

void Poner(std::string& b, const void* p, std::size_t n) {
  b.append(static_cast<const char*>(p), n);
}

class TLector {
 public:
  explicit TLector(std::string_view b) : b_(b) {}
  template <class T>
  bool Leer(T& x) {
    // k_ never passes the end, so a short tail makes the read fail instead of overrunning.
    if (b_.size() - k_ < sizeof x) return false;
    std::memcpy(&x, b_.data() + k_, sizeof x);
    k_ += sizeof x;
    return true;
  }
  bool Leer(std::string& s, std::uint64_t n) {
    // A length read from the file larger than what is left fails here, so a damaged length cannot
    // read beyond the body.
    if (b_.size() - k_ < n) return false;
    s.assign(b_.data() + k_, n);
    k_ += n;
    return true;
  }
  [[nodiscard]] std::size_t Quedan() const { return b_.size() - k_; }

 private:
  std::string_view b_;
  std::size_t k_ = 0;
};

}  // namespace

void FijarCarpetaPasosTeoricos(const std::string& carpeta) { Carpeta() = carpeta; }

const std::string& CarpetaPasosTeoricos() { return Carpeta(); }

std::string TextoModeloTeorico(const TParque_ModeloTeorico& modelo) {
  const TFormatosNeutros neutros;
  std::ostringstream s;
  modelo.EscribirTexto(s);
  return std::move(s).str();
}

void TPasosTeoricos::Preparar(const TParque_ModeloTeorico& modelo, int n) {
  std::string texto = TextoModeloTeorico(modelo);
  // Another text means another model: its old passes and file name are dropped so none is served
  // for it.
  const bool otro = texto != modelo_;
  if (otro) {
    modelo_ = std::move(texto);
    slots_.clear();
    archivo_.clear();
  }
  if (n > static_cast<int>(slots_.size())) slots_.resize(static_cast<std::size_t>(n));
  // Reads only for a new model or before a file name is known, so repeated calls do not reload.
  if (!en_memoria_ && !Carpeta().empty() && (otro || archivo_.empty())) LeerDeCarpeta(modelo);
}

void TPasosTeoricos::LeerDeCarpeta(const TParque_ModeloTeorico& modelo) {
  THuella h;
  h.Texto(modelo_);
  // Set before any check, so Conservar writes here even when the file is missing or rejected.
  archivo_ = Carpeta() + "/pasos_" + h.Hex() + ".bin";
  std::ifstream f(archivo_, std::ios::binary);
  if (!f) return;
  const std::string b{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
  // Too short, wrong header or a fingerprint that differs from the one of all preceding bytes: the
  // file is ignored.
  if (b.size() < kCabecera.size() + kBytesHuella ||
      b.compare(0, kCabecera.size(), kCabecera) != 0 ||
      HuellaDe(std::string_view(b).substr(0, b.size() - kBytesHuella)) !=
          b.substr(b.size() - kBytesHuella)) {
    return;
  }
  TLector l(
      std::string_view(b).substr(kCabecera.size(), b.size() - kCabecera.size() - kBytesHuella));
  std::uint64_t largo = 0, n = 0;
  std::string texto;
  double uno = 0;
  // Each read depends on the previous; the pass count must match the remaining bytes exactly, e.g.
  // n = 3 needs 216.
  if (!l.Leer(largo) || !l.Leer(texto, largo) || texto != modelo_ || !l.Leer(uno) || uno != 1.0 ||
      !l.Leer(n) || l.Quedan() % kBytesPorPaso != 0 || n != l.Quedan() / kBytesPorPaso) {
    return;
  }
  struct TLeido {
    std::int64_t i = 0;
    TEntradaPaso e;
    TPasoTeorico paso;
  };
  std::vector<TLeido> leidos(static_cast<std::size_t>(n));
  for (TLeido& x : leidos) {
    double calma = 0;
    l.Leer(x.i);
    l.Leer(x.e.cgm);
    l.Leer(x.e.rho);
    l.Leer(x.e.dir);
    l.Leer(x.e.v);
    l.Leer(calma);
    l.Leer(x.paso.P_a);
    l.Leer(x.paso.P_b);
    l.Leer(x.paso.d);
    x.paso.calma = calma != 0;
    if (x.i < 0) return;
  }
  if (leidos.empty()) return;
  // A few passes run again: a file of an older wake model, of a model whose text does not say all
  // of it, or damaged, does not give the same bits.
  auto mt = TParque_ModeloTeorico::CrearCopia(modelo);
  // Spots to run again, spread over the file: with 10 passes, 0, 3, 6 and 9.
  std::vector<std::size_t> prueba = {0, leidos.size() / 3, 2 * leidos.size() / 3,
                                     leidos.size() - 1};
  for (std::size_t k = 0; k < leidos.size(); ++k) {
    if (leidos[k].e.cgm < 0.99 * modelo.potencia_autorizada_mw) {
      prueba.push_back(k);  // the curtailed path as well
      break;
    }
  }
  try {
    for (const std::size_t k : prueba) {
      const TLeido& x = leidos[k];
      const TPasoTeorico p =
          TParque_ModeloCombinado::PasoTeorico(*mt, x.e.cgm, x.e.rho, x.e.dir, x.e.v);
      // One differing pass rejects the whole file; no slot has been filled yet.
      if (!Iguales(p, x.paso)) return;
    }
  } catch (const std::exception&) {
    return;  // inputs this model cannot take: not its file
  }
  // Samples beyond this series' are another series' and of no use here.
  for (const TLeido& x : leidos) {
    const auto i = static_cast<std::size_t>(x.i);
    if (i >= slots_.size()) continue;
    TSlot& s = slots_[i];
    // Only empty slots take a read pass, marked read and not new, so reading alone never triggers
    // a rewrite.
    if (!s.hay) s = {true, true, false, x.e, x.paso};
  }
}

void TPasosTeoricos::Conservar() {
  // archivo_ is set only by LeerDeCarpeta, so without a folder or in memory only nothing is
  // written.
  if (archivo_.empty()) return;
  std::uint64_t n = 0;
  bool nuevos = false;
  for (const TSlot& s : slots_) {
    n += s.hay ? 1 : 0;
    nuevos = nuevos || s.nuevo;
  }
  if (!nuevos) return;
  // Every held pass is written, read ones too, so the file keeps what earlier runs stored.
  std::string b(kCabecera);
  const std::uint64_t largo = modelo_.size();
  const double uno = 1.0;
  Poner(b, &largo, sizeof largo);
  b += modelo_;
  Poner(b, &uno, sizeof uno);
  Poner(b, &n, sizeof n);
  b.reserve(b.size() + n * kBytesPorPaso + kBytesHuella);
  for (std::size_t i = 0; i < slots_.size(); ++i) {
    const TSlot& s = slots_[i];
    if (!s.hay) continue;
    const auto k = static_cast<std::int64_t>(i);
    const double calma = s.paso.calma ? 1.0 : 0.0;
    Poner(b, &k, sizeof k);
    Poner(b, &s.e.cgm, 8);
    Poner(b, &s.e.rho, 8);
    Poner(b, &s.e.dir, 8);
    Poner(b, &s.e.v, 8);
    Poner(b, &calma, 8);
    Poner(b, &s.paso.P_a, 8);
    Poner(b, &s.paso.P_b, 8);
    Poner(b, &s.paso.d, 8);
  }
  b += HuellaDe(b);
  try {
    AsegurarCarpeta(Carpeta());
    GrabarArchivoAtomico(archivo_, b);
  } catch (const std::exception&) {
    // The new flags stay set, so a later Conservar tries again, and the folder is not pruned.
    return;
  }
  // Cleared only after a successful write: a second call with nothing new writes nothing.
  for (TSlot& s : slots_) s.nuevo = false;
  PodarCarpeta();
}

namespace {

// Every model a user tries leaves its file: the ones written longest ago beyond the last
// kArchivosConservados go.
constexpr std::size_t kArchivosConservados = 8;

}  // namespace

// Keeps the 8 newest pasos_*.bin by write time; 11 files lose the 3 oldest, except this model's
// own. Errors never raise.
void TPasosTeoricos::PodarCarpeta() {
  namespace fs = std::filesystem;
  std::error_code ec;
  std::vector<std::pair<fs::file_time_type, fs::path>> archivos;
  for (fs::directory_iterator it(Carpeta(), ec), fin; !ec && it != fin; it.increment(ec)) {
    const std::string nombre = it->path().filename().string();
    if (!nombre.starts_with("pasos_") || !nombre.ends_with(".bin")) continue;
    std::error_code e2;
    const fs::file_time_type t = fs::last_write_time(it->path(), e2);
    if (!e2) archivos.emplace_back(t, it->path());
  }
  if (archivos.size() <= kArchivosConservados) return;
  std::sort(archivos.begin(), archivos.end(),
            [](const auto& a, const auto& b) { return a.first > b.first; });
  for (std::size_t k = kArchivosConservados; k < archivos.size(); ++k) {
    if (archivos[k].second == fs::path(archivo_)) continue;
    fs::remove(archivos[k].second, ec);
  }
}

bool TPasosTeoricos::Buscar(int i, const TEntradaPaso& e, TPasoTeorico& paso) const {
  if (i < 0 || i >= static_cast<int>(slots_.size())) return false;
  const TSlot& s = slots_[static_cast<std::size_t>(i)];
  if (!s.hay || !Iguales(s.e, e)) return false;
  paso = s.paso;
  return true;
}

void TPasosTeoricos::Guardar(int i, const TEntradaPaso& e, const TPasoTeorico& paso) {
  if (i < 0 || i >= static_cast<int>(slots_.size())) return;
  TSlot& s = slots_[static_cast<std::size_t>(i)];
  // A pass computed in this process stays; one read from the folder is replaced and the slot is
  // marked new.
  if (s.hay && !s.leido) return;
  s = {true, false, true, e, paso};
}

int TPasosTeoricos::Guardados() const {
  int k = 0;
  for (const TSlot& s : slots_) k += s.hay ? 1 : 0;
  return k;
}

void PotenciaMCConPasos(const TParque_ModeloCombinado& mc, TParque_ModeloTeorico& mt,
                        TPasosTeoricos* pasos, int i, const TEntradaPaso& e, NReal& p_con_consigna,
                        NReal& p_sin_consigna) {
  TPasoTeorico paso;
  // Without pasos every call runs the wake model; a computed pass is stored for the next lookup.
  if (pasos == nullptr || !pasos->Buscar(i, e, paso)) {
    paso = TParque_ModeloCombinado::PasoTeorico(mt, e.cgm, e.rho, e.dir, e.v);
    if (pasos != nullptr) pasos->Guardar(i, e, paso);
  }
  mc.Corregir(paso, mt.potencia_autorizada_mw, e.dir, p_con_consigna, p_sin_consigna);
}

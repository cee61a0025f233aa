#include "archivoatomico.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <system_error>
#include <vector>

#include "errores.h"
#include "numtext.h"

namespace {

std::string DescripcionError(int codigo) { return std::generic_category().message(codigo); }

bool SoloDigitos(std::string_view t) {
  if (t.empty() || t.size() > 12) return false;
  for (const char c : t) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Letters, digits, '-' and '_': what a host name keeps in a file name. A dot never, so that the
// name's parts split unambiguously.
bool CaracterDeAnfitrion(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_';
}

// A leftover whose writer cannot be asked (another node's, or one that names no host) goes only
// after this long: far beyond any single write, however slow the file system.
constexpr std::chrono::hours kEdadResto{24};

// The temporary files of `nombre` are "<nombre>.<host>.<pid>.<n>.tmp". On a folder shared by
// several nodes the host tells whose a file is: one of this host whose process is gone is the
// leftover of a write that never finished; another node's may be a write in progress, so it goes
// only once it is far older than any write. The forms of earlier versions,
// "<nombre>.<pid>.<n>.tmp" and "<nombre>.tmp", name no host and are treated as another node's.
void LimpiarRestos(const std::filesystem::path& carpeta, const std::string& nombre) {
  const std::string anfitrion = AnfitrionEnTemporales();
  const auto ahora = std::filesystem::file_time_type::clock::now();
  std::error_code ec;
  std::filesystem::directory_iterator it(carpeta.empty() ? "." : carpeta, ec);
  for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    const std::string n = it->path().filename().string();
    if (n.size() < nombre.size() + 4 || n.compare(0, nombre.size(), nombre) != 0 ||
        n[nombre.size()] != '.' || n.compare(n.size() - 4, 4, ".tmp") != 0) {
      continue;
    }
    // What lies between "<nombre>." and ".tmp" (nothing for the oldest form), split at its dots.
    const std::string_view medio =
        n.size() == nombre.size() + 4
            ? std::string_view()
            : std::string_view(n).substr(nombre.size() + 1, n.size() - nombre.size() - 5);
    std::vector<std::string_view> partes;
    for (std::size_t i = 0; !medio.empty();) {
      const std::size_t punto = medio.find('.', i);
      partes.push_back(medio.substr(i, punto == std::string_view::npos ? punto : punto - i));
      if (punto == std::string_view::npos) break;
      i = punto + 1;
    }
    bool nuestro = false;  // a temporary file of this writer's forms
    bool de_este_anfitrion = false;
    std::int32_t pid = 0;
    if (partes.empty()) {
      nuestro = true;
    } else if (partes.size() == 2) {
      nuestro = SoloDigitos(partes[0]) && SoloDigitos(partes[1]);
    } else if (partes.size() == 3 && SoloDigitos(partes[1]) && SoloDigitos(partes[2]) &&
               !partes[0].empty() &&
               std::all_of(partes[0].begin(), partes[0].end(), CaracterDeAnfitrion)) {
      nuestro = true;
      de_este_anfitrion = partes[0] == anfitrion && TextoAEnteroOk(partes[1], pid) && pid > 0;
    }
    std::error_code e2;
    if (!nuestro || !it->is_regular_file(e2)) continue;
    bool resto = de_este_anfitrion && pid != ::getpid() && ::kill(pid, 0) != 0 && errno == ESRCH;
    if (!resto) {
      // Also this host's files of a live process id: after so long the id is another process's.
      const auto cuando = it->last_write_time(e2);
      resto = !e2 && ahora - cuando > kEdadResto;
    }
    if (resto) std::filesystem::remove(it->path(), e2);
  }
}

void SincronizarCarpeta(const std::filesystem::path& carpeta) {
  const int fd =
      ::open(carpeta.empty() ? "." : carpeta.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  // Some file systems refuse to flush a folder; the rename itself has already happened.
  (void)::fsync(fd);
  ::close(fd);
}

}  // namespace

std::string AnfitrionEnTemporales() {
  static const std::string nombre = [] {
    char b[256] = {};
    std::string r;
    if (::gethostname(b, sizeof b - 1) == 0) r = b;
    if (r.size() > 64) r.resize(64);
    for (char& c : r) {
      if (!CaracterDeAnfitrion(c)) c = '_';
    }
    return r.empty() ? std::string("anfitrion") : r;
  }();
  return nombre;
}

void GrabarArchivoAtomico(const std::string& ruta, std::string_view bytes) {
  static std::atomic<unsigned> contador{0};
  const std::filesystem::path p(ruta);
  const std::string nombre = p.filename().string();
  if (nombre.empty() || nombre == "." || nombre == "..") {
    throw ExcepcionES("No se puede crear el archivo " + ruta + ": " + DescripcionError(EISDIR));
  }
  const std::filesystem::path carpeta = p.parent_path();
  LimpiarRestos(carpeta, nombre);
  // Beside the target, so the rename stays inside one file system.
  const std::string temporal = ruta + "." + AnfitrionEnTemporales() + "." + IntATexto(::getpid()) +
                               "." + IntATexto(contador.fetch_add(1)) + ".tmp";
  const int fd = ::open(temporal.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    throw ExcepcionES("No se puede crear el archivo " + ruta + ": " + DescripcionError(errno));
  }
  int error = 0;
  // A file that exists keeps its permissions.
  struct stat previo {};
  if (::stat(ruta.c_str(), &previo) == 0 && S_ISREG(previo.st_mode)) {
    (void)::fchmod(fd, previo.st_mode & 07777);
  }
  std::size_t escritos = 0;
  while (escritos < bytes.size() && error == 0) {
    const ssize_t r = ::write(fd, bytes.data() + escritos, bytes.size() - escritos);
    if (r < 0) {
      if (errno != EINTR) error = errno;
    } else {
      escritos += static_cast<std::size_t>(r);
    }
  }
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && ::rename(temporal.c_str(), ruta.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(temporal.c_str());
    throw ExcepcionES("Error de escritura del archivo " + ruta + ": " + DescripcionError(error));
  }
  SincronizarCarpeta(carpeta);
}

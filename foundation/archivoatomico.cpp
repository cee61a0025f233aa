#include "archivoatomico.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <system_error>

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

// The temporary files of `nombre` are "<nombre>.<pid>.<n>.tmp"; `nombre`.tmp is the older form.
// Those of a process that no longer exists are leftovers of a write it never finished.
void LimpiarRestos(const std::filesystem::path& carpeta, const std::string& nombre) {
  std::error_code ec;
  std::filesystem::directory_iterator it(carpeta.empty() ? "." : carpeta, ec);
  for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    const std::string n = it->path().filename().string();
    if (n.size() < nombre.size() + 4 || n.compare(0, nombre.size(), nombre) != 0 ||
        n[nombre.size()] != '.' || n.compare(n.size() - 4, 4, ".tmp") != 0) {
      continue;
    }
    // What lies between "<nombre>." and ".tmp" (nothing for the older form).
    const std::string_view medio =
        n.size() == nombre.size() + 4
            ? std::string_view()
            : std::string_view(n).substr(nombre.size() + 1, n.size() - nombre.size() - 5);
    bool resto = medio.empty();
    const std::size_t punto = medio.find('.');
    if (!resto && punto != std::string_view::npos && SoloDigitos(medio.substr(0, punto)) &&
        SoloDigitos(medio.substr(punto + 1))) {
      std::int32_t pid = 0;
      resto = TextoAEnteroOk(medio.substr(0, punto), pid) && pid > 0 && pid != ::getpid() &&
              ::kill(pid, 0) != 0 && errno == ESRCH;
    }
    std::error_code e2;
    if (resto && it->is_regular_file(e2)) std::filesystem::remove(it->path(), e2);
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
  const std::string temporal =
      ruta + "." + IntATexto(::getpid()) + "." + IntATexto(contador.fetch_add(1)) + ".tmp";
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

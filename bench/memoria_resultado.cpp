// Memory of a result set against the bytes of the answer it came from: for a few shapes of a
// 64 MiB answer, the growth of the peak resident size while the client reads it, divided by the
// answer's size. Plain program; each shape runs in a child process so peaks do not mix.
//
//   memoria_resultado [MiB, 64 by default]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "urosx.h"

namespace {

long PicoKiB() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

// An answer of about `bytes` with `cols` columns whose values are `valor`, made as it is read so
// that only the client's memory grows.
class TRespuestaGenerada : public TFuenteRespuesta {
 public:
  TRespuestaGenerada(std::size_t bytes, int cols, std::string valor)
      : cols_(cols), valor_(std::move(valor)) {
    filas_ = bytes / (static_cast<std::size_t>(cols) * (valor_.size() + 2));
    for (const std::string& t : {std::string("+inicio_query"), std::string("+ok"),
                                 std::to_string(filas_), std::to_string(cols)}) {
      pendiente_.append(t);
      pendiente_.append("\r\n");
    }
    for (int c = 0; c < cols; ++c) pendiente_.append("text\r\n");
    for (int c = 0; c < cols; ++c) {
      pendiente_.append("c");
      pendiente_.append(std::to_string(c));
      pendiente_.append("\r\n");
    }
  }
  std::size_t Recibir(char* buf, std::size_t n) override {
    while (pendiente_.size() - pos_ < n && !terminado_) {
      pendiente_.erase(0, pos_);
      pos_ = 0;
      if (fila_ < filas_) {
        for (int c = 0; c < cols_; ++c) {
          pendiente_.append(valor_);
          pendiente_.append("\r\n");
        }
        ++fila_;
      } else {
        pendiente_.append("+fin_query\r\n");
        terminado_ = true;
      }
    }
    const std::size_t k = std::min(n, pendiente_.size() - pos_);
    std::memcpy(buf, pendiente_.data() + pos_, k);
    pos_ += k;
    total += k;
    return k;
  }
  std::size_t total = 0;

 private:
  int cols_;
  std::string valor_;
  std::size_t filas_ = 0, fila_ = 0, pos_ = 0;
  std::string pendiente_;
  bool terminado_ = false;
};

void Medir(const char* nombre, std::size_t bytes, int cols, const std::string& valor) {
  const pid_t pid = fork();
  if (pid == 0) {
    TDBrosxCon con("127.0.0.1", "localhost", 80, "/scripts/dovi.php");
    auto fuente = std::make_unique<TRespuestaGenerada>(bytes, cols, valor);
    TRespuestaGenerada* generada = fuente.get();
    std::size_t recibidos = 0;
    con.FijarTransporte([&](const std::string&) {
      // Keeps the count readable after the client has released the source.
      struct TContada : TFuenteRespuesta {
        std::unique_ptr<TRespuestaGenerada> f;
        std::size_t* n;
        std::size_t Recibir(char* b, std::size_t k) override {
          const std::size_t r = f->Recibir(b, k);
          *n += r;
          return r;
        }
      };
      auto c = std::make_unique<TContada>();
      c->f = std::move(fuente);
      c->n = &recibidos;
      return c;
    });
    (void)generada;
    const long antes = PicoKiB();
    const auto set = con.Query("select");
    const long despues = PicoKiB();
    if (set == nullptr) {
      std::printf("%-28s falló: %s\n", nombre, con.LastError().c_str());
      _exit(1);
    }
    const double tam = static_cast<double>(recibidos);
    std::printf("%-28s %9.1f MiB de respuesta, %10d filas: pico +%8.1f MiB = %.2f x\n", nombre,
                tam / 1048576.0, set->nRows, static_cast<double>(despues - antes) / 1024.0,
                static_cast<double>(despues - antes) * 1024.0 / tam);
    std::fflush(stdout);
    _exit(0);
  }
  int estado = 0;
  waitpid(pid, &estado, 0);
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t mib = static_cast<std::size_t>(argc > 1 ? std::atoi(argv[1]) : 64);
  const std::size_t bytes = (mib < 1 ? 1 : mib) << 20;
  Medir("1 columna, valores vacíos", bytes, 1, "");
  Medir("1 columna, 8 caracteres", bytes, 1, "12345.67");
  Medir("20 columnas, 3 caracteres", bytes, 20, "abc");
  Medir("2 columnas, 1000 caracteres", bytes, 2, std::string(1000, 'x'));
  return 0;
}

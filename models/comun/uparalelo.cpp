#include "uparalelo.h"

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/info.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/partitioner.h>
#include <oneapi/tbb/task_arena.h>

#include <algorithm>
#include <atomic>

namespace {

std::atomic<int>& Pedidos() {
  static std::atomic<int> n{0};
  return n;
}

}  // namespace

void FijarHilos(int n) { Pedidos().store(std::clamp(n, 0, kHilosMaximos)); }

int Hilos() {
  const int n = Pedidos().load();
  return n > 0 ? n : std::clamp(tbb::info::default_concurrency(), 1, kHilosMaximos);
}

void ParaCadaIndice(int n, const std::function<void(int i, int hilo)>& f,
                    std::vector<std::exception_ptr>& errores) {
  ParaCadaIndice(n, f, errores, nullptr);
}

void ParaCadaIndice(int n, const std::function<void(int i, int hilo)>& f,
                    std::vector<std::exception_ptr>& errores, const TAvisoAvance& aviso) {
  errores.assign(static_cast<std::size_t>(std::max(n, 0)), nullptr);
  if (n <= 0) return;
  const auto uno = [&](int i, int hilo) {
    try {
      f(i, hilo);
    } catch (...) {
      errores[static_cast<std::size_t>(i)] = std::current_exception();
    }
  };
  const int hilos = Hilos();
  // Blocks only to have somewhere to tell how far the pass has gone: each is several items per
  // thread, so the wait at its end stays small beside the work.
  const int bloque = aviso ? std::max((n + 199) / 200, 4 * hilos) : n;
  if (hilos == 1 || n == 1) {
    for (int desde = 0; desde < n; desde += bloque) {
      const int hasta = std::min(n, desde + bloque);
      for (int i = desde; i < hasta; ++i) uno(i, 0);
      if (aviso) aviso(hasta, n);
    }
    return;
  }
  tbb::task_arena arena(hilos);
  for (int desde = 0; desde < n; desde += bloque) {
    const int hasta = std::min(n, desde + bloque);
    arena.execute([&] {
      // One item at a time: items take milliseconds and vary, so the threads take turns.
      tbb::parallel_for(
          tbb::blocked_range<int>(desde, hasta, 1),
          [&](const tbb::blocked_range<int>& r) {
            const int hilo = std::clamp(tbb::this_task_arena::current_thread_index(), 0, hilos - 1);
            for (int i = r.begin(); i != r.end(); ++i) uno(i, hilo);
          },
          tbb::simple_partitioner());
    });
    if (aviso) aviso(hasta, n);
  }
}

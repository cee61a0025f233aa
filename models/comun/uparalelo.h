#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <vector>

// The worker threads of the computations whose items are independent of each other (the samples of
// a combined-model pass, the sectors of a correction, the directions of a calibration objective).
// Every item is computed by the same code on a model copy of its own, so the results, and the
// files written from them, are the same whatever the number of threads.

// The most threads a pass uses: far more than any machine's cores, and far fewer than the tens of
// thousands at which thread creation fails inside the thread pool and takes the process down.
inline constexpr int kHilosMaximos = 1024;

// Threads to use from now on; 0 or less means every core of the machine, more than kHilosMaximos
// means kHilosMaximos.
void FijarHilos(int n);
// The threads in use.
int Hilos();

// Calls f(i, hilo) for every i in 0..n - 1 on up to Hilos() threads and waits for all of them;
// hilo (0..Hilos() - 1) names the thread, so that f can keep one model copy per thread. An item
// that raises does not stop the others; its exception is kept in errores[i] (resized to n) for the
// caller to raise where the sequential computation would have.
void ParaCadaIndice(int n, const std::function<void(int i, int hilo)>& f,
                    std::vector<std::exception_ptr>& errores);

// Hears how far a long pass has gone: `hechos` of `total` items done, always the first `hechos`
// of them. It is called on the calling thread, between blocks of items, never from a worker. It
// may raise to stop the pass: the block under way finishes first and the exception comes out of
// ParaCadaIndice, the items not reached left undone.
using TAvisoAvance = std::function<void(int hechos, int total)>;

// The same, with `aviso` told after every block (about 1/200 of the items) when it is set. The
// items and their results are those of the call without it.
void ParaCadaIndice(int n, const std::function<void(int i, int hilo)>& f,
                    std::vector<std::exception_ptr>& errores, const TAvisoAvance& aviso);

// One object per thread, made on the thread's first item.
template <class T>
class TPorHilo {
 public:
  explicit TPorHilo(std::function<std::unique_ptr<T>()> crear)
      : crear_(std::move(crear)), objetos_(static_cast<std::size_t>(Hilos())) {}
  T& operator[](int hilo) {
    auto& o = objetos_.at(static_cast<std::size_t>(hilo));
    if (!o) o = crear_();
    return *o;
  }

 private:
  std::function<std::unique_ptr<T>()> crear_;
  std::vector<std::unique_ptr<T>> objetos_;
};

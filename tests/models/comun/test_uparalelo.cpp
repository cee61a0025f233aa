#include <gtest/gtest.h>

#include <exception>
#include <vector>

#include "uparalelo.h"

TEST(Paralelo, UnPedidoDesmedidoDeHilosQuedaEnElMaximo) {
  // Tens of thousands of threads asked for used to bring the process down inside the pool.
  FijarHilos(100000);
  EXPECT_EQ(Hilos(), kHilosMaximos);
  std::vector<int> hilo_de(200, -1);
  std::vector<std::exception_ptr> errores;
  ParaCadaIndice(
      static_cast<int>(hilo_de.size()),
      [&](int i, int hilo) { hilo_de[static_cast<std::size_t>(i)] = hilo; }, errores);
  for (const int h : hilo_de) {
    EXPECT_GE(h, 0);
    EXPECT_LT(h, kHilosMaximos);
  }
  FijarHilos(0);
  EXPECT_GE(Hilos(), 1);
  EXPECT_LE(Hilos(), kHilosMaximos);
}

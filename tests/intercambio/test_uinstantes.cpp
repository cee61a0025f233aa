/*
 * Checks that `InstanteISO` writes stamps to the second without drift and that `LeerInstanteISO`
 * reads them back, accepting only strict ISO-like forms.
 */
#include <gtest/gtest.h>

#include "fechas.h"
#include "uinstantes.h"

TEST(Instantes, EscribeYLeeIgual) {
  const TFechaHora t = CodificarFecha(2018, 1, 1) + 1.0 / 144.0;
  EXPECT_EQ(InstanteISO(t), "2018-01-01T00:10:00");
  // 52 559 steps of a 10-minute year never drift by a second.
  EXPECT_EQ(InstanteISO(CodificarFecha(2018, 1, 1) + 52559.0 / 144.0), "2018-12-31T23:50:00");
  EXPECT_EQ(LeerInstanteISO("2018-01-01T00:10:00"), t);
  EXPECT_EQ(LeerInstanteISO("2018-01-01 00:10"), t);
  EXPECT_EQ(LeerInstanteISO("2018-01-01"), CodificarFecha(2018, 1, 1));
}

TEST(Instantes, RechazaLoQueNoEsUnInstante) {
  // Refused: empty text, 30 February, hour 24, a one-digit month, a slash date, a `Z` zone and a
  // wrong separator.
  for (const char* s : {"", "2018-02-30", "2018-01-01T24:00", "2018-1-01", "01/01/2018",
                        "2018-01-01T00:10:00Z", "2018-01-01X00:10"}) {
    EXPECT_FALSE(LeerInstanteISO(s).has_value()) << s;
  }
}

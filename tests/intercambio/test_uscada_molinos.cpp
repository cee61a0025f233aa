// Farms whose turbines come each on its own: several files, or a turbine column.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "errores.h"
#include "gateway/cluster_postgres_base.h"
#include "uimportar_scada.h"
#include "useriestemporales.h"

namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;

class ScadaPorMolino : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = carpeta_.ruta();
    o_.salida = (dir_ / "c1_series10min.sas").string();
    o_.potencia_autorizada_mw = 6;
  }

  std::string Archivo(const std::string& nombre, const std::string& texto) {
    const fs::path p = dir_ / nombre;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << texto;
    return p.string();
  }
  std::vector<double> Serie(int j) {
    resumen_ = ImportarScada(o_);
    const TSeriesDeDatos s(o_.salida);
    std::vector<double> r;
    for (int k = 1; k <= s.NPuntos; ++k)
      r.push_back(s.Series[static_cast<std::size_t>(j)].elemento(k));
    return r;
  }
  std::string Supuestos() const {
    std::string r;
    for (const std::string& x : resumen_.supuestos) r += x + '\n';
    return r;
  }

  const prueba::TCarpetaTemporal carpeta_;
  fs::path dir_;
  TOpcionesScada o_;
  TResumenScada resumen_;
};

// Three 2 MW turbines of a 6 MW farm, each with its own set-point (kW), in 9 m/s of wind.
//  00:00  T1 held at 1 MW, T2 without one, T3 above its rating: 1 + 2 + 2
//  00:10  no set-point at all: none in force
//  00:20  every one at (or within 1 % of) its rating: none in force
//  00:30  T1 at 0.5 MW, T2 without one and stopped, T3 at 0 and stopped: 0.5 + 2 + 0
//  00:40  T2 alone held, at 1.9 MW, and not reporting T3: 2 + 1.9 + 2
const char* const kTabla =
    "Timestamp,Turbine,Power (kW),Wind speed (m/s),Wind direction,Setpoint (kW)\n"
    "2019-03-01 00:00,T1,1000,9,200,1000\n"
    "2019-03-01 00:00,T2,1800,9,200,\n"
    "2019-03-01 00:00,T3,1800,9,200,2500\n"
    "2019-03-01 00:10,T1,1800,9,200,\n"
    "2019-03-01 00:10,T2,1800,9,200,\n"
    "2019-03-01 00:10,T3,1800,9,200,\n"
    "2019-03-01 00:20,T1,1800,9,200,2000\n"
    "2019-03-01 00:20,T2,1800,9,200,2000\n"
    "2019-03-01 00:20,T3,1800,9,200,1980\n"
    "2019-03-01 00:30,T1,400,9,200,500\n"
    "2019-03-01 00:30,T2,0,9,200,\n"
    "2019-03-01 00:30,T3,0,9,200,0\n"
    "2019-03-01 00:40,T1,1800,9,200,\n"
    "2019-03-01 00:40,T2,1900,9,200,1900\n";

TEST_F(ScadaPorMolino, SumaHastaLaNominalDeCadaMolino) {
  o_.archivos = {Archivo("tabla.csv", kTabla)};
  const std::vector<double> esperada{5, 6, 6, 2.5, 5.9};
  struct Caso {
    const char* nombre;
    double nominal;
    std::vector<double> modelo;
  };
  const Caso casos[] = {{"por opción", 2, {}}, {"del modelo", 0, {2, 2, 2}}};
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    o_.potencia_nominal_mw = c.nominal;
    o_.potencias_modelo_mw = c.modelo;
    o_.modelo = "c1_parque_mt.pmt";
    EXPECT_EQ(Serie(kSasCGM), esperada);
  }
  EXPECT_THAT(Supuestos(), HasSubstr("consigna de la central: suma de las de los 3 molinos, cada "
                                     "una hasta 2 MW (del modelo c1_parque_mt.pmt)"));
  // At 00:30 T2, stopped and under no set-point of its own, is unavailable while the others are
  // held; at 00:40 T3 does not report.
  EXPECT_EQ(Serie(kSasFDisp), (std::vector<double>{1, 1, 1, 2.0 / 3, 2.0 / 3}));

  // The same turbines as one file each: the wind turbine's set-point is not the farm's.
  std::string m[3];
  for (const char* linea = kTabla + std::string(kTabla).find('\n') + 1; *linea != '\0';) {
    const std::string fila(linea, std::string(linea).find('\n'));
    linea += fila.size() + 1;
    const std::size_t coma = fila.find(',');
    const int i = fila[coma + 2] - '1';
    m[i] += fila.substr(0, coma) + fila.substr(coma + 3) + "\n";
  }
  const std::string cabecera =
      "Timestamp,Power (kW),Wind speed (m/s),Wind direction,Setpoint (kW)\n";
  o_.archivos = {Archivo("T1.csv", cabecera + m[0]), Archivo("T2.csv", cabecera + m[1]),
                 Archivo("T3.csv", cabecera + m[2])};
  EXPECT_EQ(Serie(kSasCGM), esperada);
}

// The farm's set-point written on every turbine's row stays the farm's, as it was read before
// turbines' own set-points were summed; one set-point shared by turbines within their rating is
// each turbine's when the rating is known.
TEST_F(ScadaPorMolino, ConsignaDeLaCentralEnCadaFila) {
  const auto tabla = [](const char* a, const char* b) {
    std::string t = "Timestamp,Turbine,Power (kW),Wind speed (m/s),Wind direction,Setpoint (kW)\n";
    for (const char* m : {"T1", "T2", "T3"}) {
      t += std::string("2019-03-01 00:00,") + m + ",1800,9,200," + a + "\n";
      t += std::string("2019-03-01 00:10,") + m + ",900,9,200," + b + "\n";
      // The first turbine leaves the last step's set-point empty.
      t += std::string("2019-03-01 00:20,") + m + ",900,9,200," + (m[1] == '1' ? "" : b) + "\n";
      t += std::string("2019-03-01 00:20,") + m + ",900,9,200," + b + "\n";
    }
    return t;
  };
  struct Caso {
    const char* nombre;
    const char* a;
    const char* b;
    double nominal;
    std::vector<double> esperada;
  };
  const Caso casos[] = {
      {"la de la central, nominal conocida", "6000", "3000", 2, {6, 3, 3}},
      {"la de la central, nominal desconocida", "6000", "3000", 0, {6, 3, 3}},
      {"la de la central con una celda vacía", "", "3000", 2, {6, 3, 3}},
      {"la misma en cada molino, nominal conocida", "2000", "1000", 2, {6, 3, 4}},
      {"la misma en cada molino, nominal desconocida", "2000", "1000", 0, {2, 1, 1}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    o_.archivos = {Archivo("fila.csv", tabla(c.a, c.b))};
    o_.potencia_nominal_mw = c.nominal;
    EXPECT_EQ(Serie(kSasCGM), c.esperada);
  }
}

// Without each turbine's rating the farm's set-point cannot be summed: refused by the file and the
// column, and the previous series stays.
TEST_F(ScadaPorMolino, SinNominalConocida) {
  o_.archivos = {Archivo("tabla.csv", kTabla)};
  struct Caso {
    std::vector<double> modelo;
    const char* mensaje;
  };
  const Caso casos[] = {
      {{},
       "tabla.csv, línea 1, columna 6 «Setpoint (kW)»: la consigna de la central es la suma de "
       "las de sus 3 molinos, cada una hasta la potencia nominal del suyo, que no conozco: indique "
       "--potencia-nominal"},
      {{2, 3, 2},
       "tabla.csv, línea 1, columna 6 «Setpoint (kW)»: la consigna de la central es la suma de "
       "las de sus 3 molinos, cada una hasta la potencia nominal del suyo, y los molinos de "
       "c1_parque_mt.pmt no son iguales (de 2 a 3 MW): indique --potencia-nominal"}};
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.mensaje);
    std::ofstream(o_.salida, std::ios::binary) << "previo";
    o_.potencias_modelo_mw = c.modelo;
    o_.modelo = "c1_parque_mt.pmt";
    EXPECT_THAT([&] { (void)ImportarScada(o_); },
                testing::ThrowsMessage<Excepcion>(HasSubstr(c.mensaje)));
    std::ifstream f(o_.salida, std::ios::binary);
    std::string leido;
    std::getline(f, leido);
    EXPECT_EQ(leido, "previo");
  }
}

// A set-point of the farm's own file stays as it is when a mast gives the wind (it was ignored).
TEST_F(ScadaPorMolino, ConsignaDeLaCentralConMastil) {
  o_.archivos = {Archivo("central.csv",
                         "t,kw,setpoint\n2019-03-01 00:00,3000,4000\n2019-03-01 00:10,3000,\n")};
  o_.mastil = Archivo("mastil.csv", "t,ws,wd\n2019-03-01 00:00,9,200\n2019-03-01 00:10,9,200\n");
  EXPECT_EQ(Serie(kSasCGM), (std::vector<double>{4, 6}));
}

// A turbine's years in folders of their own, files of one name, are one turbine: the second year
// read first took the wind for the whole farm and left the first year a gap, and the availability
// was shared with a turbine that did not exist.
TEST_F(ScadaPorMolino, MolinoEnVariosArchivos) {
  o_.archivos = {
      Archivo("2019/T1.csv", "t,kw,vel,dir\n2019-01-01 00:00,1000,8,10\n"),
      Archivo("2018/T1.csv",
              "t,kw,vel,dir\n2018-12-31 23:50,500,7,10\n2018-12-31 23:50,500,7,10\n"),
      Archivo("2018/T2.csv", "t,kw,vel,dir\n2018-12-31 23:50,0,2,10\n2019-01-01 00:00,0,9,10\n")};
  EXPECT_EQ(Serie(kSasVel), (std::vector<double>{7, 8}));
  EXPECT_EQ(Serie(kSasPE), (std::vector<double>{0.5, 1}));
  EXPECT_EQ(Serie(kSasFDisp), (std::vector<double>{1, 0.5}));
  EXPECT_EQ(resumen_.n_molinos, 2);
  // Each dropped or reordered row is named in its own file.
  EXPECT_THAT(Supuestos(), HasSubstr((dir_ / "2018/T1.csv").string() +
                                     ": 1 filas con fecha anterior a la de la fila previa (la "
                                     "primera en la línea 2)"));
  ASSERT_EQ(resumen_.descartes.size(), 1U);
  EXPECT_EQ(resumen_.descartes[0],
            (dir_ / "2018/T1.csv").string() + ", línea 3: fecha repetida (se conserva la primera)");
  o_.archivos.push_back(Archivo("T1.csv", "t,kw,vel\n2019-01-01 00:10,1000,8\n"));
  EXPECT_THAT(
      [&] { (void)ImportarScada(o_); },
      testing::ThrowsMessage<Excepcion>(testing::StrEq(
          (dir_ / "T1.csv").string() + ", línea 1: el molino «T1» tiene otras columnas en " +
          (dir_ / "2019/T1.csv").string())));
  // A turbine's name in another case or spacing is the same turbine.
  o_.archivos = {Archivo("2018.csv", "t,turbine,kw,vel,dir\n2018-12-31 23:50,WTG 01,500,7,10\n"),
                 Archivo("2019.csv", "t,turbine,kw,vel,dir\n2019-01-01 00:00,wtg01,1000,8,10\n")};
  EXPECT_EQ(Serie(kSasVel), (std::vector<double>{7, 8}));
  EXPECT_EQ(resumen_.n_molinos, 1);
  o_.viento = "wtg01";
  EXPECT_EQ(Serie(kSasVel), (std::vector<double>{7, 8}));
  o_.viento.clear();
  // Two turbines that happen to share a file name overlap in time and are refused.
  o_.archivos = {Archivo("a/m.csv", "t,kw,vel,dir\n2019-01-01 00:00,1000,8,10\n"),
                 Archivo("b/m.csv", "t,kw,vel,dir\n2019-01-01 00:00,500,8,10\n")};
  EXPECT_THAT([&] { (void)ImportarScada(o_); },
              testing::ThrowsMessage<Excepcion>(HasSubstr(
                  "1 de 2 filas repiten la fecha de otra con otros valores (la primera en la línea "
                  "2): los archivos de un mismo nombre (" +
                  (dir_ / "a/m.csv").string() + ", " + (dir_ / "b/m.csv").string() +
                  ") son un mismo molino")));
}

// A set-point in the unit its name states, not the power's: 1.5 MW beside a power in kW was read as
// 1.5 kW, and a mast could not carry the farm's at all.
TEST_F(ScadaPorMolino, ConsignaEnLaUnidadDeSuNombre) {
  o_.archivos = {
      Archivo("c.csv", "t,Power (kW),vel,dir,Setpoint (MW)\n2019-03-01 00:00,1000,9,200,1.5\n")};
  EXPECT_EQ(Serie(kSasCGM), (std::vector<double>{1.5}));
  EXPECT_THAT(Supuestos(), HasSubstr("c.csv: consigna en MW (por el nombre de la columna)"));
  o_.archivos = {Archivo("T1.csv", "t,kw\n2019-03-01 00:00,1000\n"),
                 Archivo("T2.csv", "t,kw\n2019-03-01 00:00,1000\n")};
  o_.mastil = Archivo("mastil.csv", "t,ws,wd,Setpoint (MW)\n2019-03-01 00:00,9,200,5\n");
  EXPECT_EQ(Serie(kSasCGM), (std::vector<double>{5}));
}

// A long table of many turbines in month-first stamps: the order is told by the stamps, not by its
// first rows, which all fell before the first midnight and were read day first.
TEST_F(ScadaPorMolino, OrdenDeFechaDeUnaTablaLarga) {
  std::string t = "Date/Time,Turbine,Power (kW),Wind speed,Wind direction\n";
  for (int k = 0; k < 288; ++k) {
    char fecha[32];
    std::snprintf(fecha, sizeof fecha, "01/%02d/2018 %02d:%02d", 1 + k / 144, k % 144 / 6,
                  k % 6 * 10);
    for (int m = 1; m <= 15; ++m)
      t += std::string(fecha) + ",WT" + std::to_string(m) + ",1000,8,90\n";
  }
  o_.potencia_autorizada_mw = 30;  // the 15 turbines' 15 MW within it
  o_.archivos = {Archivo("larga.csv", t)};
  resumen_ = ImportarScada(o_);
  EXPECT_EQ(resumen_.n_muestras, 288);
  EXPECT_THAT(Supuestos(), HasSubstr("larga.csv: fechas mes día año"));
}

// A column of the turbine's state is not a turbine column: each state was a turbine of its own,
// and the steps of all but the first a gap.
TEST_F(ScadaPorMolino, EstadoDelMolinoNoEsMolino) {
  o_.archivos = {Archivo("T1.csv",
                         "Timestamp,Turbine status,Wind speed,Wind direction,Power (kW),Turbine\n"
                         "2019-03-01 00:00,Running,8,90,1000,T1\n"
                         "2019-03-01 00:10,Stopped,9,90,0,T1\n")};
  EXPECT_EQ(Serie(kSasVel), (std::vector<double>{8, 9}));
  EXPECT_EQ(resumen_.n_molinos, 1);
  EXPECT_THAT(Supuestos(), HasSubstr("molino=6 «Turbine»"));
}

// Without a mast or --viento the wind is the first turbine's that measures it: a first file of
// power alone was refused asking for a speed column it does not have.
TEST_F(ScadaPorMolino, VientoDelPrimerMolinoQueLoMide) {
  o_.archivos = {Archivo("T1.csv", "t,kw\n2019-01-01 00:00,1000\n"),
                 Archivo("T2.csv", "t,kw,vel,dir\n2019-01-01 00:00,500,8,10\n")};
  EXPECT_EQ(Serie(kSasVel), (std::vector<double>{8}));
  EXPECT_THAT(Supuestos(), HasSubstr("viento (velocidad y dirección) del molino T2"));
}

// Availability measured by one turbine of three: the farm's is the mean of its and of what the
// others' power says, in its scale (it stood for the farm's alone).
TEST_F(ScadaPorMolino, DisponibilidadQueMideUnMolino) {
  struct Caso {
    const char* columna;
    const char* valor;
    std::vector<double> fdisp;
  };
  const Caso casos[] = {{"Availability", "1", {2.0 / 3, 1}},
                        {"Availability (%)", "100", {200.0 / 3, 100}}};
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.columna);
    o_.archivos = {
        Archivo("T1.csv", std::string("t,kw,vel,dir,") + c.columna +
                              "\n2019-03-01 00:00,900,9,200," + c.valor +
                              "\n2019-03-01 00:10,900,9,200,\n"),
        Archivo("T2.csv", "t,kw,vel,dir\n2019-03-01 00:00,900,9,200\n2019-03-01 00:10,900,9,200\n"),
        Archivo("T3.csv", "t,kw,vel,dir\n2019-03-01 00:00,0,9,200\n2019-03-01 00:10,900,9,200\n")};
    EXPECT_EQ(Serie(kSasFDisp), c.fdisp);
  }
}

}  // namespace

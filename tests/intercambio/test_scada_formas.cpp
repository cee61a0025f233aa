// SCADA exports in the shapes vendors and spreadsheets write: each read back step by step against
// its source, and each refusal with its reason and nothing written.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "errores.h"
#include "prueba_scada.h"
#include "uimportar_scada.h"
#include "useriestemporales.h"

namespace {

using testing::HasSubstr;

using FormasScada = ImportarScadaPrueba;

// Series elements are numbered from 1, so step k is element k + 1.
double Valor(const TSeriesDeDatos& s, int serie, int paso) {
  return s.Series[static_cast<std::size_t>(serie)].elemento(paso + 1);
}

// "2018-01-01 HH:MM" of step k from midnight.
std::string Hora(int k, const char* dia = "2018-01-01") {
  char b[40];
  // Hours are k / 6 and minutes the rest times ten: k = 13 gives 02:10; only k below 144 gives a
  // valid time.
  std::snprintf(b, sizeof b, "%s %02d:%02d", dia, k / 6, k % 6 * 10);
  return b;
}

// A power, speed and direction per turbine, as each shape writes them; the checks read them back.
double PotenciaKW(int molino, int k) { return 100.0 * molino + k; }
// Turbine 1 at step 3 has 5.13 m/s, the speed every shape's check expects.
double Velocidad(int molino, int k) { return 5 + 0.1 * molino + 0.01 * k; }

// Each shape: the text of the file, the options it needs, and what the series must hold at step 3.
TEST_F(FormasScada, CadaFormaLeidaComoSuFuente) {
  // One import shape: a name for the trace, a builder of the file text, the options it needs, its
  // turbine count, and the farm power and set-point expected at step 3.
  struct Caso {
    const char* nombre;
    std::function<std::string()> texto;
    std::function<void(TOpcionesScada&)> opciones;
    int molinos;
    double potencia_paso3;  // MW
    double consigna_paso3;  // MW
  };
  // Twelve ten-minute steps are the two hours from midnight.
  constexpr int kPasos = 12;
  // Farm power in MW at step k for n turbines: for n = 6, k = 3, (100 + 200 + … + 600 + 6 × 3) /
  // 1000 = 2.118.
  const auto suma = [](int n, int k) {
    double s = 0;
    for (int m = 1; m <= n; ++m) s += PotenciaKW(m, k) / 1000;
    return s;
  };
  // The number with a decimal comma.
  const auto coma = [](double x) {
    // std::to_string prints six decimals with a point, which is then swapped: 5.13 becomes
    // 5,130000.
    std::string t = std::to_string(x);
    for (char& c : t) c = c == '.' ? ',' : c;
    return t;
  };
  const Caso casos[] = {
      {"ancha con punto y coma, coma decimal y consigna de la central",
       [&] {
         // Wide table, semicolon separated, with decimal commas and a park set-point column that
         // holds 12.3 MW except 1.5 at step 3, the value expected there.
         std::string t = "Timestamp";
         for (int m = 1; m <= 6; ++m) {
           const std::string w = "WTG0" + std::to_string(m);
           t += ";" + w + "_ActivePower_kW;" + w + "_WindSpeed_ms;" + w + "_WindDir_deg";
         }
         t += ";Park_Setpoint_MW\n";
         for (int k = 0; k < kPasos; ++k) {
           t += Hora(k);
           for (int m = 1; m <= 6; ++m)
             (((t += ';') += coma(PotenciaKW(m, k)) += ';') += coma(Velocidad(m, k)) += ';') +=
                 coma(90);
           ((t += ';') += coma(k == 3 ? 1.5 : 12.3)) += '\n';
         }
         return t;
       },
       [](TOpcionesScada& o) { o.potencia_autorizada_mw = 12.3; }, 6, suma(6, 3), 1.5},
      {"hoja de cálculo: BOM, preámbulo, fila de unidades, posición de góndola",
       [&] {
         // Six lines of preamble follow a byte-order mark, then the header and a units row; with
         // no set-point column the set-point expected at step 3 is the authorised 6.15 MW.
         std::string t =
             "\xEF\xBB\xBFWind farm: Kelmarsh\nExported: 2024-03-01 10:00\nPeriod: "
             "2018\nInterval: 10 min\nSource: SCADA\n\nDate and time";
         for (int m = 1; m <= 3; ++m) {
           const std::string w = "WTG0" + std::to_string(m);
           t += "," + w + " Active power," + w + " Wind speed," + w + " Nacelle position";
         }
         t += "\n,kW,m/s,°,kW,m/s,°,kW,m/s,°\n";
         for (int k = 0; k < kPasos; ++k) {
           // These stamps carry seconds.
           t += Hora(k) + ":00";
           for (int m = 1; m <= 3; ++m)
             ((((t += ',') += std::to_string(PotenciaKW(m, k))) += ',') +=
              std::to_string(Velocidad(m, k))) += ",90";
           t += "\n";
         }
         return t;
       },
       [](TOpcionesScada& o) { o.potencia_autorizada_mw = 6.15; }, 3, suma(3, 3), 6.15},
      {"una columna por magnitud y molino, el molino al final del nombre",
       [&] {
         // Names put magnitude and unit first and the tag T01 to T04 last; there is again no
         // set-point column, so 8 MW is expected.
         std::string t = "Date";
         for (int m = 1; m <= 4; ++m) {
           const std::string w = "T0" + std::to_string(m);
           t += ",Power (kW) " + w + ",Wind speed (m/s) " + w + ",Wind direction " + w;
         }
         t += "\n";
         for (int k = 0; k < kPasos; ++k) {
           t += Hora(k);
           for (int m = 1; m <= 4; ++m)
             ((((t += ',') += std::to_string(PotenciaKW(m, k))) += ',') +=
              std::to_string(Velocidad(m, k))) += ",90";
           t += "\n";
         }
         return t;
       },
       [](TOpcionesScada& o) { o.potencia_autorizada_mw = 8; }, 4, suma(4, 3), 8},
      {"el molino en medio del nombre, con --patron-molino",
       [&] {
         // The tag [WTn] sits inside each name, so only the pattern given below finds the
         // turbines.
         std::string t = "Fecha";
         for (int m = 1; m <= 2; ++m) {
           const std::string w = "[WT" + std::to_string(m) + "]";
           t += ",Potencia" + w + " (kW),Velocidad" + w + ",Direccion" + w;
         }
         t += "\n";
         for (int k = 0; k < kPasos; ++k) {
           t += Hora(k);
           for (int m = 1; m <= 2; ++m)
             ((((t += ',') += std::to_string(PotenciaKW(m, k))) += ',') +=
              std::to_string(Velocidad(m, k))) += ",90";
           t += "\n";
         }
         return t;
       },
       [](TOpcionesScada& o) {
         o.potencia_autorizada_mw = 4;
         // Group 1 captures the turbine name without the brackets.
         o.patron_molino = R"(\[(WT\d+)\])";
       },
       2, suma(2, 3), 4},
      {"punto y coma con separador de miles",
       [&] {
         // One turbine and no tag: a dot groups thousands and a comma marks decimals, so step 3
         // reads 1.203,5 kW, that is 1203.5 kW or 1.2035 MW.
         std::string t = "Fecha;Potencia (kW);Velocidad;Dirección\n";
         for (int k = 0; k < kPasos; ++k)
           t += Hora(k) + ";1." + std::to_string(200 + k) + ",5;" + coma(Velocidad(1, k)) + ";90\n";
         return t;
       },
       [](TOpcionesScada& o) { o.potencia_autorizada_mw = 2; }, 1, 1.2035, 2},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    // Options are reset for each case so nothing carries over; the case's own options go on top of
    // the output path.
    o_ = {};
    o_.salida = (dir_ / "c1_series10min.sas").string();
    c.opciones(o_);
    const TSeriesDeDatos s = Importar(c.texto());
    EXPECT_EQ(resumen_.n_molinos, c.molinos);
    EXPECT_EQ(s.NPuntos, kPasos);
    EXPECT_EQ(s.FechaInicio, CodificarFecha(2018, 1, 1));
    // Power is the turbines' sum in MW; speed, direction, set-point and turbine count are checked
    // at the same step.
    EXPECT_NEAR(Valor(s, kSasPE, 3), c.potencia_paso3, 1e-9);
    EXPECT_NEAR(Valor(s, kSasVel, 3), Velocidad(1, 3), 1e-9);
    EXPECT_EQ(Valor(s, kSasAng, 3), 90);
    EXPECT_NEAR(Valor(s, kSasCGM, 3), c.consigna_paso3, 1e-9);
    EXPECT_EQ(Valor(s, kSasNMolinos, 3), c.molinos);
    // None of the shapes leaves a gap.
    EXPECT_EQ(resumen_.huecos, 0);
  }
}

// A wide table's row is one row whatever its turbines: a repeated stamp is dropped once.
TEST_F(FormasScada, FilaRepetidaDeUnaTablaAnchaUnaVez) {
  o_.potencia_autorizada_mw = 4;
  (void)Importar(
      "Time,WTG1_Power_kW,WTG1_WindSpeed,WTG1_WindDir,WTG2_Power_kW,WTG2_WindSpeed,WTG2_WindDir\n"
      "2018-01-01 00:00,100,8,90,200,8,90\n2018-01-01 00:00,300,8,90,400,8,90\n"
      "2018-01-01 00:10,100,8,90,200,8,90\n");
  EXPECT_EQ(resumen_.n_molinos, 2);
  EXPECT_THAT(Resumen(), HasSubstr("Filas leídas: 3; descartadas: 1\n  "));
  EXPECT_THAT(Resumen(), HasSubstr("scada.csv, línea 3: fecha repetida (se conserva la primera)\n"
                                   "Molinos: 2"));
}

// Wall-clock stamps of Europe/London across both changes of 2018: the spring hour that does not
// exist leaves no gap, the autumn hour shown twice goes first before the change, then after it.
TEST_F(FormasScada, HoraLocalConCambiosDeHora) {
  // Steps 0 to 5 are 00:00 to 00:50, then 12 to 17 are 02:00 to 02:50 local, across the missing
  // hour; the powers run 0 to 11 kW.
  std::string t = "Time,Power (kW),Wind speed,Wind direction\n";
  // 2018-03-25: 00:00 to 00:50 GMT, then 02:00 BST = 01:00 UTC.
  int p = 0;
  for (int k = 0; k < 6; ++k) t += Hora(k, "2018-03-25") + "," + std::to_string(p++) + ",8,90\n";
  for (int k = 12; k < 18; ++k) t += Hora(k, "2018-03-25") + "," + std::to_string(p++) + ",8,90\n";
  // 2018-10-28: 01:00 to 01:50 BST, the same again in GMT, then 02:00 GMT.
  std::string otono;
  int q = 100;
  // 01:00 to 01:50 is written twice with powers 100 to 111 kW, then 02:00 with 112 kW.
  for (int vuelta = 0; vuelta < 2; ++vuelta) {
    for (int k = 6; k < 12; ++k)
      otono += Hora(k, "2018-10-28") + "," + std::to_string(q++) + ",8,90\n";
  }
  otono += Hora(12, "2018-10-28") + "," + std::to_string(q++) + ",8,90\n";
  o_.potencia_autorizada_mw = 4;
  o_.zona_horaria = "Europe/London";
  o_.archivos = {Archivo("local.csv", t + otono)};
  o_.admitir_huecos = true;  // seven months between the two days
  // ImportarScada is called directly with these options, and the series is read back from the file
  // it wrote.
  resumen_ = ImportarScada(o_);
  const TSeriesDeDatos s(o_.salida);
  // Spring: twelve steps in a row from 00:00 UTC.
  EXPECT_EQ(s.FechaInicio, CodificarFecha(2018, 3, 25));
  // Spring step k holds k kW, that is k / 1000 MW.
  for (int k = 0; k < 12; ++k) EXPECT_NEAR(Valor(s, kSasPE, k), k / 1000.0, 1e-12) << k;
  // Autumn: 01:00 BST is 00:00 UTC; the thirteen rows are thirteen steps in a row.
  const int otono0 =
      static_cast<int>(std::lround((CodificarFecha(2018, 10, 28) - s.FechaInicio) * 144));
  for (int k = 0; k < 13; ++k)
    EXPECT_NEAR(Valor(s, kSasPE, otono0 + k), (100 + k) / 1000.0, 1e-12) << k;
  // Both passes of 01:00 to 01:50, six rows each, fall in the repeated hour.
  EXPECT_EQ(resumen_.filas_hora_repetida, 12);
  EXPECT_THAT(Resumen(), HasSubstr("fechas en hora de Europe/London, llevadas a UTC: 2 cambios de "
                                   "hora en el período; 12 filas en la hora que se repite"));
}

// Status codes: the listed ones decide a turbine's availability and whether the grid held it; the
// others are counted and told.
TEST_F(FormasScada, CodigosDeEstado) {
  // Long table: one row per turbine and step, with the turbine named in its own column.
  std::string t = "Timestamp,Turbine,Power (kW),Wind speed,Wind direction,StatusCode\n";
  // Codes and powers by turbine (row) and step (column): WT1 is free, then held by 8; WT2 goes
  // through 0, 5, Curtailed and 99.
  const char* estados[2][4] = {{"0", "0", "8", "8"}, {"0", "5", "Curtailed", "99"}};
  const int potencias[2][4] = {{1000, 1000, 600, 500}, {1000, 0, 700, 900}};
  for (int k = 0; k < 4; ++k) {
    for (int m = 0; m < 2; ++m) {
      t += Hora(k) + ",WT" + std::to_string(m + 1) + "," + std::to_string(potencias[m][k]) +
           ",12,90," + estados[m][k] + "\n";
    }
  }
  o_.potencia_autorizada_mw = 4;
  // A rating of 2 MW per turbine, as the step 3 set-point shows.
  o_.potencia_nominal_mw = 2;
  o_.estado_disponible = {"0"};
  // «curtailed» matches «Curtailed» at step 2, so the match ignores case, and that code is not
  // counted as unknown.
  o_.estado_restringido = {"8", "curtailed"};
  const TSeriesDeDatos s = Importar(t);
  // Step 1: WT2 stopped by code 5 (not listed): the usual rule, no power at 12 m/s, unavailable.
  // Steps 2 and 3: held down; the farm's set-point is what the held turbines gave and the free
  // ones' rating.
  EXPECT_EQ(Valor(s, kSasFDisp, 0), 1);
  // Step 1: WT2 under code 5 gives 0 kW at 12 m/s, so one of the two turbines is available.
  EXPECT_EQ(Valor(s, kSasFDisp, 1), 0.5);
  // Step 0: no turbine is held, so the set-point is the authorised 4 MW.
  EXPECT_EQ(Valor(s, kSasCGM, 0), 4);
  EXPECT_NEAR(Valor(s, kSasCGM, 2), 0.6 + 0.7, 1e-12);
  // Step 3: held WT1 gives 0.5 MW; WT2 under the unlisted code 99 counts as free and adds its 2 MW
  // rating, not the 0.9 MW it gave.
  EXPECT_NEAR(Valor(s, kSasCGM, 3), 0.5 + 2, 1e-12);
  EXPECT_EQ(resumen_.estados_desconocidos,
            (std::map<std::string, std::int64_t>{{"5", 1}, {"99", 1}}));
  EXPECT_THAT(Resumen(), HasSubstr("2 filas con un estado que no está en --estado-disponible ni en "
                                   "--estado-restringido («5» 1, «99» 1)"));
  // Without the lists the column is not used, and the summary says so.
  o_.estado_disponible.clear();
  o_.estado_restringido.clear();
  (void)Importar(t);
  // The codes are listed in byte order, digits before letters.
  EXPECT_THAT(
      Resumen(),
      HasSubstr("la columna de estado no se usa (códigos «0», «5», «8», «99», «Curtailed»"));
}

// Each case must throw Excepcion with its reason in the message and leave no output file.
TEST_F(FormasScada, RechazosSinEscribirNada) {
  std::string numerico = "Time,Pos,Power (kW),Wind speed,Wind direction\n";
  // 150 rows share one stamp, and the Pos column, named as the turbine column, holds 0.5 to 149.5.
  for (int k = 0; k < 150; ++k) numerico += Hora(0) + "," + std::to_string(k) + ".5,100,8,90\n";
  std::string dos_potencias = "Time,Power WTG-A (kW),Power WTG-B (kW),Wind speed,Wind direction\n";
  // Two power columns but one turbine: without a pattern the tags WTG-A and WTG-B are not found.
  for (int k = 0; k < 3; ++k) dos_potencias += Hora(k) + ",100,200,8,90\n";
  std::string cuartos = "Time,Power (kW),Wind speed,Wind direction\n";
  for (int k = 0; k < 12; ++k) {
    char b[40];
    // Quarter-hour stamps: hour k / 4, minute (k % 4) × 15.
    std::snprintf(b, sizeof b, "2018-01-01 %02d:%02d,100,8,90\n", k / 4, k % 4 * 15);
    cuartos += b;
  }
  struct Caso {
    const char* nombre;
    std::string texto;
    std::function<void(TOpcionesScada&)> opciones;
    std::string motivo;
  };
  const Caso casos[] = {
      {"columna de molino numérica", numerico, [](TOpcionesScada& o) { o.columnas.molino = "Pos"; },
       "La columna de molino da 150 molinos de nombre numérico («0.5», «1.5», «2.5», …): es una "
       "medida, no el nombre de un molino"},
      {"más columnas de potencia que molinos", dos_potencias, [](TOpcionesScada&) {},
       "scada.csv, línea 1: 2 columnas de potencia de molino (2 «Power WTG-A (kW)», 3 «Power WTG-B "
       "(kW)», …) y 1 molino: ¿una tabla con columnas de cada molino? Indique --patron-molino"},
      {"más de la mitad de huecos",
       "Time,Power (kW),Wind speed,Wind direction\n2018-01-01 00:00,100,8,90\n"
       "2018-01-02 00:00,100,8,90\n",
       [](TOpcionesScada&) {}, "143 de 145 pasos de 10 minutos son huecos, más de la mitad"},
      {"filas cada cuarto de hora", cuartos, [](TOpcionesScada&) {},
       "scada.csv, línea 3: sus filas van cada 15 minutos o más (nueve de cada diez intervalos), "
       "no cada 10: cada fila ocuparía un paso de 10 minutos y los demás serían huecos"},
      {"potencia por encima de la autorizada",
       "Time,Power (kW),Wind speed,Wind direction\n2018-01-01 00:00,100,8,90\n"
       "2018-01-01 00:10,5000,8,90\n",
       [](TOpcionesScada&) {},
       "La potencia de la central pasa de 1.2 veces la autorizada (4 MW) en 1 pasos, el primero "
       "2018-01-01T00:10:00 con 5 MW"},
      {"patrón de molino sin molinos",
       "Time,Power (kW),Wind speed,Wind direction\n2018-01-01 00:00,100,8,90\n",
       [](TOpcionesScada& o) { o.patron_molino = "^(X\\d+)"; },
       "scada.csv, línea 1: --patron-molino «^(X\\d+)» no encuentra dos o más molinos"},
      {"hora que no existe",
       "Time,Power (kW),Wind speed,Wind direction\n2018-03-25 00:50,100,8,90\n"
       "2018-03-25 01:30,100,8,90\n",
       [](TOpcionesScada& o) { o.zona_horaria = "Europe/London"; },
       "scada.csv, línea 3, columna 1 «Time»: la hora «2018-03-25 01:30» no existe en "
       "Europe/London"},
      {"zona desconocida", "Time,Power (kW),Wind speed,Wind direction\n2018-03-25 00:50,1,8,90\n",
       [](TOpcionesScada& o) { o.zona_horaria = "Europe/Atlantida"; },
       "Zona horaria desconocida «Europe/Atlantida»"},
      {"cabecera no encontrada", "Informe\nParque: X\n\nA,B,C\nx,y,z\n1,2,3\n",
       [](TOpcionesScada&) {},
       "no encuentro la columna de potencia: indique --potencia (busqué la cabecera en las líneas "
       "1 a 6: ninguna tiene fechas debajo; indique --fila-cabecera N)"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    o_ = {};
    o_.salida = (dir_ / "c1_series10min.sas").string();
    // Every case runs with an authorised 4 MW, set before the case's options so they can override
    // it.
    o_.potencia_autorizada_mw = 4;
    c.opciones(o_);
    o_.archivos = {Archivo("scada.csv", c.texto)};
    try {
      (void)ImportarScada(o_);
      // Reached only if the import did not throw.
      ADD_FAILURE() << "sin error";
    } catch (const Excepcion& e) {
      EXPECT_THAT(e.what(), HasSubstr(c.motivo));
    }
    // A refused import writes nothing.
    EXPECT_FALSE(fs::exists(o_.salida));
  }
}

TEST_F(FormasScada, AvisosDeLoQuePuedeEstarMal) {
  // A week of six turbines at a 12.3 MW set-point in a model of 48 turbines authorised at 110.4 MW.
  std::string t = "Time";
  for (int m = 1; m <= 6; ++m)
    t += ",WTG0" + std::to_string(m) + "_Power_kW,WTG0" + std::to_string(m) + "_WindSpeed,WTG0" +
         std::to_string(m) + "_WindDir";
  t += ",Park_Setpoint_MW\n";
  // A week of steps: day 1 + k / 144, hour (k % 144) / 6, minute (k % 6) × 10.
  for (int k = 0; k < 7 * 144; ++k) {
    char fecha[40];
    std::snprintf(fecha, sizeof fecha, "2018-01-%02d %02d:%02d", 1 + k / 144, k % 144 / 6,
                  k % 6 * 10);
    t += fecha;
    // Six turbines at 1500 kW give 9 MW, below 55.2 MW, half of 110.4.
    for (int m = 1; m <= 6; ++m) t += ",1500,9,90";
    t += ",12.3\n";
  }
  o_.potencia_autorizada_mw = 110.4;
  // 48 turbines of 2.3 MW each, against the six found in the files.
  o_.potencias_modelo_mw.assign(48, 2.3);
  o_.modelo = "c22_parque_mt.pmt";
  (void)Importar(t);
  const std::string r = Resumen();
  EXPECT_THAT(r, HasSubstr("Aviso: el modelo c22_parque_mt.pmt tiene 48 molinos y los archivos 6"));
  EXPECT_THAT(r, HasSubstr("Aviso: la potencia de la central no pasa de 9 MW, menos de la mitad de "
                           "su potencia autorizada (110.4 MW)"));
  // The 12.3 MW set-point is below 110.4 at every step, hence 100 %.
  EXPECT_THAT(r, HasSubstr("Aviso: la consigna está por debajo de la potencia autorizada (110.4 "
                           "MW) en 100 % de los pasos"));
}

}  // namespace

/*
 * Checks the open outputs: the CSV table of ten-minute samples, the number format that reads back
 * exactly, the hourly CSV and its file naming, and the JSON run summary with periods, totals and
 * input descriptions. Each test builds values in memory and compares the exact text or the parsed
 * JSON, so column order, header names and number formatting are all pinned here.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>

#include "errores.h"
#include "fechas.h"
#include "uresumen_json.h"
#include "usalidas_csv.h"

namespace {

namespace fs = std::filesystem;

TEST(SalidasCSV, MuestrasConHuecosYSinConsigna) {
  // 1/144 of a day is ten minutes, so t is 00:10 and the gap row 00:20, as the expected stamps
  // show.
  const TFechaHora t = CodificarFecha(2015, 3, 5) + 1.0 / 144;
  TMuestraRestriccion valida{t,   8.5,    250,   10.25, 10,   10.5, 14.75,
                             0.9, 13.275, 3.025, true,  true, true};
  // A gap: the measured marks are no data and nothing was modelled, whatever the fields hold.
  TMuestraRestriccion hueco{t + 1.0 / 144, -9999,    250, -9999, -1,    -111111, -111111,
                            0.9,           -99999.9, 0,   false, false, true};
  // In the valid row every value is printed as given and the flags as 1; in the gap row only the
  // direction, the not-supplied power 0 and the flags are printed.
  const std::string csv = TablaMuestrasCSV({valida, hueco});
  EXPECT_EQ(csv,
            "instante,vel_m_s,dir_grados,potencia_medida_mw,consigna_mw,"
            "potencia_mc_con_consigna_mw,potencia_mc_sin_consigna_mw,ajuste,potencia_ajustada_mw,"
            "potencia_no_suministrada_mw,valida,restringida,en_periodo\n"
            "2015-03-05T00:10:00,8.5,250,10.25,10,10.5,14.75,0.9,13.275,3.025,1,1,1\n"
            "2015-03-05T00:20:00,,250,,,,,,,0,0,0,1\n");
}

TEST(SalidasCSV, NumerosQueSeLeenIgual) {
  // Each value must read back to the very same double, so NumeroCSV has to print as many digits as
  // that takes, 1/3 included.
  for (const double x : {0.1, 1.0 / 3, -2.5e-7, 123456789.125, 0.0}) {
    EXPECT_EQ(std::stod(NumeroCSV(x)), x) << NumeroCSV(x);
  }
  // NaN and infinities become an empty cell, like any missing value.
  EXPECT_EQ(NumeroCSV(std::numeric_limits<double>::quiet_NaN()), "");
  EXPECT_EQ(NumeroCSV(-std::numeric_limits<double>::infinity()), "");
}

TEST(SalidasCSV, HorariaSinFilaDeTotales) {
  const TFechaHora h = CodificarFecha(2015, 1, 2) + 13.0 / 24;
  // Each row is hour, SCADA energy, factor and their product: 0.25 × 1.5 = 0.375 and 2 × 1.5 = 3.
  EXPECT_EQ(TablaHorariaCSV(1.5, {{h, 0.25}, {h + 1.0 / 24, 2}}),
            "hora,energia_no_suministrada_scada_mwh,factor_smec_scada,"
            "energia_no_suministrada_smec_mwh\n"
            "2015-01-02T13:00:00,0.25,1.5,0.375\n"
            "2015-01-02T14:00:00,2,1.5,3\n");
  // A .xlt extension is swapped for .csv; a name with none gets .csv appended.
  EXPECT_EQ(ArchivoCSVDe("/a/c8/ResultadosMC_2015.xlt"), "/a/c8/ResultadosMC_2015.csv");
  EXPECT_EQ(ArchivoCSVDe("tabla"), "tabla.csv");
}

TEST(ResumenJSON, PeriodosTotalesYEntradas) {
  const fs::path archivo = fs::temp_directory_path() / "resumen_json_entrada.txt";
  {
    std::ofstream f(archivo, std::ios::binary);
    f << "abc";
  }
  // The inner block closed the stream, so the three bytes are on disk before they are sized and
  // hashed.
  const TEntradaUsada e = DescribirEntrada("serie", archivo.string());
  EXPECT_EQ(e.bytes, 3U);
  EXPECT_EQ(e.sha256, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  fs::remove(archivo);
  EXPECT_THROW((void)DescribirEntrada("serie", archivo.string()), ExcepcionES);

  TResumenEjecucion r;
  r.programa = "modelado_ro 1.0.0";
  r.comando = "restricciones";
  r.central = 8;
  r.desde = CodificarFecha(2015, 1, 1);
  r.hasta = CodificarFecha(2015, 2, 1);
  r.factor_smec = 1.02;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Each period is start, end, minimum and mean set-point, SCADA and SMEC energy, and its two file
  // names; the second period has NaN set-points.
  r.periodos = {{r.desde + 0.5, r.desde + 0.75, 8, 9.5, 0.1, 1.02 * 0.1, "a.xlt", "a.csv"},
                {r.desde + 2, r.desde + 2.25, nan, nan, 0.2, 1.02 * 0.2, "b.xlt", "b.csv"}};
  r.horaria_xlt = "h.xlt";
  r.horaria_csv = "h.csv";
  // This is 0.1 + 0.2 in doubles, so the JSON must keep every digit for the exact checks below.
  r.horaria_total_scada = 0.30000000000000004;
  r.entradas = {e};
  const nlohmann::json j = nlohmann::json::parse(ResumenJSON(r));
  EXPECT_EQ(j["desde"], "2015-01-01T00:00:00");
  // desde + 0.5 day is 12:00 and + 0.75 day is 18:00.
  EXPECT_EQ(j["periodos"][0]["inicio"], "2015-01-01T12:00:00");
  EXPECT_EQ(j["periodos"][0]["fin"], "2015-01-01T18:00:00");
  EXPECT_EQ(j["periodos"][0]["consigna_minima_mw"], 8.0);
  // No set-point seen is no number, not a made-up one.
  EXPECT_TRUE(j["periodos"][1]["consigna_media_mw"].is_null());
  // Energies to the last digit.
  EXPECT_EQ(j["periodos"][1]["energia_no_suministrada_smec_mwh"].get<double>(), 1.02 * 0.2);
  EXPECT_EQ(j["totales"]["periodos"], 2);
  // The totals add the periods' SCADA energies and must equal that double exactly.
  EXPECT_EQ(j["totales"]["energia_no_suministrada_scada_mwh"].get<double>(), 0.1 + 0.2);
  EXPECT_EQ(j["tabla_horaria"]["energia_no_suministrada_smec_mwh"].get<double>(),
            1.02 * 0.30000000000000004);
  EXPECT_EQ(j["entradas"][0]["sha256"], e.sha256);
}

}  // namespace

// The fleet program under mpirun with two ranks on loopback, against the command line run central
// by central over a copy of the same farms.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "carpetas.h"
#include "foundation/entorno_prueba.h"
#include "models/pasarela_prueba.h"
#include "numtext.h"
#include "ucalibrador.h"
#include "ugeneradorseries.h"
#include "ulineacomandos.h"
#include "uparques_modeloteorico.h"
#include "uparquesreferencia.h"

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

std::string Leer(const fs::path& ruta) {
  std::ifstream f(ruta, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// Every file under a folder, by relative path, with its bytes.
std::map<std::string, std::string> Contenido(const fs::path& carpeta) {
  std::map<std::string, std::string> r;
  for (const auto& e : fs::recursive_directory_iterator(carpeta)) {
    if (e.is_regular_file()) r[fs::relative(e.path(), carpeta).string()] = Leer(e.path());
  }
  return r;
}

// A line "etiqueta<value>" of a command's output.
std::string Linea(const std::string& salida, const std::string& etiqueta) {
  const auto i = salida.find(etiqueta);
  if (i == std::string::npos) return "<sin " + etiqueta + ">";
  const auto a = i + etiqueta.size();
  return salida.substr(a, salida.find('\n', a) - a);
}

class FlotaMPI : public prueba_modelos::BaseDePrueba {
 protected:
  void SetUp() override {
#ifndef VELTRA_FLOTA
    GTEST_SKIP() << "construido sin MPI";
#else
    // The library can be there without its launcher.
    if (std::string(VELTRA_MPIEXEC).empty()) GTEST_SKIP() << "mpirun no encontrado";
#endif
    BaseDePrueba::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // The demo farm, and farms of other sizes with their own SMEC factors.
    Sembrar(Leer(VELTRA_SEMILLA_DEMO) +
            "INSERT INTO centrales (nid, centralgeneradora, potencia_autorizada_mw, "
            "factor_smec_scada) VALUES (30, 'Dos', 4, 0.97), (31, 'Doce', 24, 1.1), "
            "(32, 'Sin serie', 4, 1);");
    pasarela = "localhost:" + std::to_string(servidor_->puerto());
    base = carpeta_.ruta() + "/base";
  }

  int Ro(std::vector<std::string> args, const std::string& raiz, std::string* salida = nullptr) {
    args.insert(args.end(), {"--raiz", raiz, "--basura", raiz + "/basura", "--pasarela", pasarela});
    std::ostringstream s, e;
    const int r = ModeladoRO(args, s, e);
    if (salida != nullptr) *salida = s.str();
    if (r != 0) ultimo_error = e.str();
    return r;
  }

  // A farm's calibrator and combined model from `dias` days of generated series with set-points.
  void Preparar(std::int32_t nid, int molinos, int dias, std::uint64_t semilla) {
    const std::string c = base + "/c" + std::to_string(nid);
    const std::string pmt = c + "/c" + std::to_string(nid) + "_parque_mt.pmt";
    if (molinos == 0) {
      ASSERT_EQ(Ro({"bajar", "--central", std::to_string(nid)}, base), 0) << ultimo_error;
    } else {
      fs::create_directories(c);
      ParqueEnFilasDeCinco("Parque " + std::to_string(nid), molinos, 2.0 * molinos, nid)
          ->GuardarEnArchivo(pmt);
    }
    const std::shared_ptr<TParque_ModeloTeorico> modelo =
        TParque_ModeloTeorico::CrearDesdeArchivo(pmt);
    TOpcionesGenerador o;
    o.semilla = semilla;
    o.n_muestras = 144 * dias;
    o.consignas = true;
    GenerarSeries(TTablaPotencia(*modelo, 12, 1.0), *modelo, o,
                  c + "/c" + std::to_string(nid) + "_series10min.sas");
    // The calibrator without its charts, which only slow the test down.
    std::ostringstream progreso;
    TCalibradorParque::CrearDesdeSeries(
        modelo, 5, 95, c + "/c" + std::to_string(nid) + "_series10min.sas", progreso, false)
        ->GuardarEnArchivo(c + "/c" + std::to_string(nid) + "_calibrador.clp");
    ASSERT_EQ(Ro({"combinado", "--central", std::to_string(nid)}, base), 0) << ultimo_error;
  }

  // The fleet program under mpirun with `np` ranks on this machine only (as root where the tests
  // run as root), or by itself with np 0; its output in `salida`.
  int Flota(int np, const std::string& raiz, const std::vector<std::string>& args,
            std::string& salida) {
#ifdef VELTRA_FLOTA
    const std::string log = carpeta_.ruta() + "/flota.log";
    std::string orden =
        "OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1 "
        "OMPI_MCA_btl=self,vader OMPI_MCA_oob_tcp_if_include=lo "
        "ASAN_OPTIONS=detect_leaks=0 ";
    if (np > 0) orden += VELTRA_MPIEXEC " --oversubscribe -np " + std::to_string(np) + " ";
    orden +=
        VELTRA_FLOTA " --raiz " + raiz + " --basura " + raiz + "/basura --pasarela " + pasarela;
    for (const std::string& a : args) orden += " '" + a + "'";
    orden += " >" + log + " 2>&1";
    const int r = std::system(orden.c_str());
    salida = Leer(log);
    return WIFEXITED(r) ? WEXITSTATUS(r) : -1;
#else
    (void)np;
    (void)raiz;
    (void)args;
    (void)salida;
    return -1;
#endif
  }

  std::string pasarela, base, ultimo_error;
};

TEST_P(FlotaMPI, MismosArchivosYCifrasQueLaLineaDeComandos) {
  // Farms of 5 (the demo's, from the gateway), 2 and 12 turbines; the last has no series.
  Preparar(8, 0, 12, 3);
  Preparar(30, 2, 8, 5);
  Preparar(31, 12, 10, 7);
  Preparar(32, 2, 3, 9);
  fs::remove(base + "/c32/c32_series10min.sas");
  const std::string a = carpeta_.ruta() + "/a", b = carpeta_.ruta() + "/b";
  fs::copy(base, a, fs::copy_options::recursive);
  fs::copy(base, b, fs::copy_options::recursive);

  struct TTrabajo {
    std::string central, comando, desde, hasta;
  };
  const std::vector<TTrabajo> trabajos = {
      {"31", "restricciones", "2015-01-01", "2015-01-10"},
      {"8", "restricciones", "2015-01-01", "2015-01-12"},
      {"32", "restricciones", "2015-01-01", "2015-01-03"},
      {"30", "restricciones", "2015-01-01", "2015-01-08"},
      {"8", "procesar-mc", "2015-01-05", "2015-01-06"},
      {"30", "procesar-mc", "03/01/2015", "04/01/2015"},
      {"30", "backtest", "2015-01-02", "2015-01-07"},
  };
  std::string csv = "central,comando,desde,hasta\n";
  for (const auto& t : trabajos)
    csv += t.central + "," + t.comando + "," + t.desde + "," + t.hasta + "\n";
  const std::string lista = carpeta_.ruta() + "/trabajos.csv";
  std::ofstream(lista) << csv;

  // The command line, one job after another.
  std::vector<std::string> salidas;
  for (const auto& t : trabajos) {
    std::string s;
    std::vector<std::string> args = {t.comando, "--central", t.central, "--desde",
                                     t.desde,   "--hasta",   t.hasta};
    if (t.comando == "backtest") {
      // A back-test of the central's own files, named after its period.
      const std::string c = a + "/c" + t.central + "/c" + t.central;
      args = {"backtest",
              "--series",
              c + "_series10min.sas",
              "--pmt",
              c + "_parque_mt.pmt",
              "--salida",
              c + "_" + t.desde + "_" + t.hasta,
              "--desde",
              t.desde,
              "--hasta",
              t.hasta};
    }
    const int r = Ro(args, a, &s);
    EXPECT_EQ(r, t.central == "32" ? 1 : 0)
        << t.central << " " << t.comando << ": " << ultimo_error;
    salidas.push_back(s);
  }

  std::string salida;
  ASSERT_EQ(Flota(2, b, {"--trabajos", lista}, salida), 1) << salida;  // one job failed
  EXPECT_THAT(salida, testing::HasSubstr("Flota: 7 trabajos en 2 procesos"));

  // File for file, in every central's folder.
  for (const char* c : {"c8", "c30", "c31", "c32"}) {
    const auto esperado = Contenido(fs::path(a) / c);
    const auto obtenido = Contenido(fs::path(b) / c);
    EXPECT_EQ(obtenido.size(), esperado.size()) << c;
    for (const auto& [nombre, bytes] : esperado) {
      const auto o = obtenido.find(nombre);
      if (o == obtenido.end()) {
        ADD_FAILURE() << c << "/" << nombre << " falta";
      } else if (nombre.ends_with(".json")) {
        // A run's summary names its files by their paths, which differ only in the root.
        std::string propio = bytes;
        for (std::size_t p = propio.find(a); p != std::string::npos; p = propio.find(a, p + 1)) {
          propio.replace(p, a.size(), b);
        }
        EXPECT_EQ(o->second, propio) << c << "/" << nombre;
      } else {
        EXPECT_TRUE(o->second == bytes) << c << "/" << nombre << " difiere";
      }
    }
  }

  // The summary: each job's figures as the command line printed them, and the total.
  const json r = json::parse(Leer(b + "/flota/resumen.json"));
  ASSERT_EQ(r.at("trabajos").size(), trabajos.size());
  NReal total = 0;
  for (std::size_t i = 0; i < trabajos.size(); ++i) {
    const json& j = r["trabajos"][i];
    SCOPED_TRACE(trabajos[i].central + " " + trabajos[i].comando);
    EXPECT_EQ(std::to_string(j.at("central").get<int>()), trabajos[i].central);
    if (trabajos[i].central == "32") {
      EXPECT_EQ(j.at("estado"), "fallido");
      EXPECT_EQ(
          j.at("motivo"),
          "No existe " + b + "/c32/c32_series10min.sas (modelado_ro calibrador --central 32)");
      continue;
    }
    EXPECT_EQ(j.at("estado"), "hecho");
    if (trabajos[i].comando == "backtest") {
      // No energy of its own: the recommended estimator and its figures on the farm's series.
      EXPECT_FALSE(j.contains("energia_scada_mwh"));
      const json propio = json::parse(
          Leer(b + "/c30/c30_" + trabajos[i].desde + "_" + trabajos[i].hasta + "_backtest.json"));
      EXPECT_EQ(j.at("estimacion").at("estimador"), propio.at("recomendado"));
      for (const json& e : propio.at("estimadores")) {
        if (e.at("recomendado") == true) {
          EXPECT_EQ(j["estimacion"].at("error_total_pct"), e.at("error_total_pct"));
        }
      }
      continue;
    }
    // The command's own run summary travels with the job.
    EXPECT_EQ(j.at("ejecucion").at("totales").at("energia_no_suministrada_scada_mwh"),
              j.at("energia_scada_mwh"));
    const NReal e = j.at("energia_scada_mwh").get<NReal>();
    total += e;
    EXPECT_EQ(RealAGeneral(e), Linea(salidas[i], "Energía no suministrada [MWh]: "));
    if (trabajos[i].comando == "restricciones") {
      EXPECT_EQ(std::to_string(j.at("periodos").size()),
                Linea(salidas[i], "Periodos de restricción: "));
      // The estimators' recommendation and band, as the run's own file gives them.
      const json propio = json::parse(Leer(b + "/c" + trabajos[i].central + "/c" +
                                           trabajos[i].central + "_Restricciones_ens.json"));
      EXPECT_EQ(j.at("estimacion").at("estimador"), propio.at("recomendado"));
      EXPECT_EQ(j["estimacion"].at("p50_scada_mwh"), propio["banda_total_SCADA_MWh"].at("P50"));
    }
  }
  EXPECT_GT(total, 0);  // the farms' set-points did hold some energy back
  EXPECT_EQ(r["total"]["energia_scada_mwh"].get<NReal>(), total);
  EXPECT_EQ(r["total"]["fallidos"], 1);
  EXPECT_EQ(r["trabajos"][3]["factor_smec"], 0.97);
  const std::string tabla = Leer(b + "/flota/resumen.csv");
  EXPECT_THAT(tabla, testing::StartsWith("central,comando,desde,hasta,estado,"));
  EXPECT_THAT(tabla, testing::HasSubstr("\n30,procesar-mc,2015-01-03,2015-01-04,hecho,,"));
  EXPECT_THAT(tabla, testing::HasSubstr("\ntotal,,,,,"));

  // A second run finds everything up to date but the failed job, the one whose series changed and
  // the one that lost a file.
  const std::string series30 = b + "/c30/c30_series10min.sas";
  fs::last_write_time(series30, fs::file_time_type::clock::now() + std::chrono::seconds(2));
  const std::string tabla31 = "/c31/c31_Restricciones_horarias.xlt";
  fs::remove(b + tabla31);
  ASSERT_EQ(Flota(2, b, {"--trabajos", lista}, salida), 1) << salida;
  const json s = json::parse(Leer(b + "/flota/resumen.json"));
  const char* const estados[] = {"hecho", "al día", "fallido", "hecho", "al día", "hecho", "hecho"};
  for (std::size_t i = 0; i < trabajos.size(); ++i) {
    EXPECT_EQ(s["trabajos"][i]["estado"], estados[i]) << i;
    if (i != 2 && trabajos[i].comando != "backtest") {
      EXPECT_EQ(s["trabajos"][i]["energia_scada_mwh"], r["trabajos"][i]["energia_scada_mwh"]) << i;
    }
  }
  EXPECT_EQ(s["total"]["energia_scada_mwh"], r["total"]["energia_scada_mwh"]);
  EXPECT_EQ(Leer(b + tabla31), Leer(a + tabla31));

  // One rank, the database's centrals: the period already run for central 8 is up to date.
  ASSERT_EQ(Flota(1, b,
                  {"--centrales-bd", "--desde", "2015-01-01", "--hasta", "2015-01-12", "--resumen",
                   carpeta_.ruta() + "/todas"},
                  salida),
            1)
      << salida;
  const json t = json::parse(Leer(carpeta_.ruta() + "/todas.json"));
  ASSERT_EQ(t["trabajos"].size(), 4U);
  const char* const todas[][2] = {
      {"8", "al día"}, {"30", "hecho"}, {"31", "hecho"}, {"32", "fallido"}};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(std::to_string(t["trabajos"][i]["central"].get<int>()), todas[i][0]);
    EXPECT_EQ(t["trabajos"][i]["estado"], todas[i][1]) << todas[i][0];
  }
}

// Two periods of one central's restriction run write the same names in its folder. Each job's
// files stay its own in a folder of its own; a second run calls both up to date, with their own
// figures; and a record whose files a later run overwrote is never up to date again.
TEST_P(FlotaMPI, DosPeriodosDeUnaCentralNoSePisan) {
  Preparar(30, 2, 8, 5);
  const std::string a = carpeta_.ruta() + "/a", b = carpeta_.ruta() + "/b",
                    d = carpeta_.ruta() + "/d";
  for (const std::string& r : {a, b, d}) fs::copy(base, r, fs::copy_options::recursive);
  const std::vector<std::vector<std::string>> trabajos = {
      {"restricciones", "2015-01-01", "2015-01-04"},
      {"restricciones", "2015-01-05", "2015-01-08"},
      {"procesar-mc", "2015-01-02", "2015-01-03"}};
  const auto lista = [&](const std::string& nombre, const std::vector<std::size_t>& cuales) {
    std::string csv = "central,comando,desde,hasta\n";
    for (const std::size_t i : cuales) {
      csv += "30," + trabajos[i][0] + "," + trabajos[i][1] + "," + trabajos[i][2] + "\n";
    }
    const std::string ruta = carpeta_.ruta() + "/" + nombre + ".csv";
    std::ofstream(ruta) << csv;
    return ruta;
  };
  // A file of root `x` as the same command would have written it under root `y`: the run
  // summaries name their files by path.
  const auto bajo = [](std::string bytes, const std::string& x, const std::string& y) {
    for (std::size_t p = bytes.find(x); p != std::string::npos; p = bytes.find(x, p + 1)) {
      bytes.replace(p, x.size(), y);
    }
    return bytes;
  };

  // The command line, one job after another; the central's folder after each.
  std::vector<std::map<std::string, std::string>> tras;
  std::vector<std::string> energias;
  for (const auto& t : trabajos) {
    std::string s;
    ASSERT_EQ(Ro({t[0], "--central", "30", "--desde", t[1], "--hasta", t[2]}, a, &s), 0)
        << ultimo_error;
    tras.push_back(Contenido(a + "/c30"));
    energias.push_back(Linea(s, "Energía no suministrada [MWh]: "));
  }

  std::string salida;
  ASSERT_EQ(Flota(2, b, {"--trabajos", lista("todos", {0, 1, 2})}, salida), 0) << salida;
  // The central's folder ends as the command line leaves it ...
  const auto final = Contenido(b + "/c30");
  for (const auto& [nombre, bytes] : tras.back()) {
    const auto o = final.find(nombre);
    ASSERT_NE(o, final.end()) << nombre;
    EXPECT_EQ(o->second, bajo(bytes, a, b)) << nombre;
  }
  // ... and each restriction period's files are in its own folder, as they were after its run.
  const json r = json::parse(Leer(b + "/flota/resumen.json"));
  for (std::size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(trabajos[i][1]);
    const std::string propia = "restricciones_" + trabajos[i][1] + "_" + trabajos[i][2];
    const json& j = r["trabajos"][i];
    EXPECT_EQ(j.at("estado"), "hecho");
    EXPECT_EQ(RealAGeneral(j.at("energia_scada_mwh").get<NReal>()), energias[i]);
    EXPECT_THAT(j.at("archivos"), testing::Contains(propia + "/c30_Restricciones.json"));
    EXPECT_THAT(j.at("archivos"), testing::Contains(propia + "/c30_Restricciones_horarias.xlt"));
    // The run summaries among them name the copies beside them.
    std::vector<std::string> nombres;
    for (const std::string a_ : j.at("archivos")) {
      ASSERT_TRUE(a_.starts_with(propia + "/")) << a_;
      nombres.push_back(a_.substr(propia.size() + 1));
    }
    for (const std::string& n : nombres) {
      std::string esperado = bajo(tras[i].at(n), a, b);
      if (n.ends_with(".json")) {
        for (const std::string& m : nombres) {
          esperado = bajo(esperado, b + "/c30/" + m + "\"", b + "/c30/" + propia + "/" + m + "\"");
        }
      }
      EXPECT_EQ(final.at(propia + "/" + n), esperado) << n;
    }
    EXPECT_EQ(j.at("ejecucion").at("tabla_horaria").at("xlt"),
              b + "/c30/" + propia + "/c30_Restricciones_horarias.xlt");
  }
  // A single period of its command keeps the central's folder alone.
  EXPECT_THAT(r["trabajos"][2].at("archivos"), testing::Contains("c30_ProcesarMC.json"));
  EXPECT_EQ(RealAGeneral(r["trabajos"][2].at("energia_scada_mwh").get<NReal>()), energias[2]);

  // Again: every job's files are still its own.
  ASSERT_EQ(Flota(2, b, {"--trabajos", lista("todos", {0, 1, 2})}, salida), 0) << salida;
  const json s = json::parse(Leer(b + "/flota/resumen.json"));
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(s["trabajos"][i]["estado"], "al día") << i;
    EXPECT_EQ(s["trabajos"][i]["energia_scada_mwh"], r["trabajos"][i]["energia_scada_mwh"]) << i;
  }

  // Two fleets, one period each, take turns in the central's folder: the first period's record no
  // longer describes the files there, so its third run computes it again and puts its files back.
  const std::string primero = lista("primero", {0}), segundo = lista("segundo", {1});
  const char* const turnos[][2] = {
      {"primero", "hecho"}, {"segundo", "hecho"}, {"primero", "hecho"}, {"primero", "al día"}};
  for (const auto& [cual, estado] : turnos) {
    SCOPED_TRACE(std::string(cual) + " " + estado);
    ASSERT_EQ(
        Flota(1, d, {"--trabajos", std::string(cual) == "primero" ? primero : segundo}, salida), 0)
        << salida;
    EXPECT_EQ(json::parse(Leer(d + "/flota/resumen.json"))["trabajos"][0]["estado"],
              std::string(estado));
  }
  EXPECT_EQ(Leer(d + "/c30/c30_Restricciones.json"),
            bajo(tras[0].at("c30_Restricciones.json"), a, d));

  // Tables written in other date formats are not what the run asks for either.
  std::string tabla_mc;
  for (const auto& [nombre, bytes] : tras[0]) {
    if (nombre.starts_with("ResultadosMC_") && nombre.ends_with(".xlt"))
      tabla_mc = d + "/c30/" + nombre;
  }
  ASSERT_FALSE(tabla_mc.empty());
  const std::string en_iso = Leer(tabla_mc);
  const auto estado_con = [&](std::vector<std::string> args) {
    args.insert(args.begin(), {"--trabajos", primero});
    EXPECT_EQ(Flota(1, d, args, salida), 0) << salida;
    return json::parse(Leer(d + "/flota/resumen.json"))["trabajos"][0]["estado"].get<std::string>();
  };
  {
    const TVariableEntorno formatos("VELTRA_FORMATOS", ",;.;/;:;dd/mm/yyyy;dd/mm/yyyy;hh:nn:ss");
    EXPECT_EQ(estado_con({"--formatos", "regionales"}), "hecho");
    EXPECT_NE(Leer(tabla_mc), en_iso);
    EXPECT_EQ(estado_con({"--formatos", "regionales"}), "al día");
  }
  EXPECT_EQ(estado_con({"--formatos", "iso"}), "hecho");
  EXPECT_EQ(Leer(tabla_mc), en_iso);
}

// A bad command line is answered by rank 0 alone, with status 2, before any job runs.
TEST_P(FlotaMPI, LineaDeOrdenesMalFormada) {
  const struct {
    std::vector<std::string> args;
    std::string mensaje;
  } casos[] = {
      {{}, "faltan los trabajos: --trabajos ARCHIVO o --centrales-bd"},
      {{"--centrales-bd", "--desde", "2015-01-01"}, "--centrales-bd necesita --desde y --hasta"},
      {{"--comando", "procesar-mc", "--trabajos", VELTRA_SEMILLA_DEMO},
       "--comando, --desde y --hasta van con --centrales-bd"},
      {{"--centrales-bd", "--comando", "estimar", "--desde", "1/1/2015", "--hasta", "2/1/2015"},
       "comando desconocido: 'estimar'"},
      {{"--centrales-bd", "--desde", "2015-01-05", "--hasta", "2015-01-01"},
       "--hasta '2015-01-01' es anterior a --desde '2015-01-05'"},
      {{"--centrales-bd", "--desde", "2015-02-30", "--hasta", "2015-03-01"},
       "valor no válido para --desde: '2015-02-30'"},
  };
  for (const auto& c : casos) {
    std::string salida;
    EXPECT_EQ(Flota(2, carpeta_.ruta(), c.args, salida), 2) << salida;
    EXPECT_THAT(salida, testing::HasSubstr(c.mensaje));
    // Once, from rank 0.
    EXPECT_EQ(salida.find("modelado_ro flota:"), salida.rfind("modelado_ro flota:")) << salida;
  }
  // The help lists every option under the program's own headings.
  std::string ayuda;
  EXPECT_EQ(Flota(0, carpeta_.ruta(), {"--help"}, ayuda), 0) << ayuda;
  EXPECT_THAT(ayuda, testing::HasSubstr("Opciones:\n  -h,--help"));
  EXPECT_THAT(ayuda, testing::HasSubstr("  --resumen PREFIJO"));
  EXPECT_THAT(ayuda, testing::Not(testing::HasSubstr("Options:"))) << ayuda;
}

// The summary comes after every job: where it cannot go, or where it would write over the list of
// jobs, the fleet stops before any job runs.
TEST_P(FlotaMPI, ResumenQueNoSePuedeEscribir) {
  const std::string lista = carpeta_.ruta() + "/flota.csv";
  const std::string contenido =
      "central,comando,desde,hasta\n8,restricciones,2015-01-01,2015-01-02\n";
  std::ofstream(lista) << contenido;
  const struct {
    std::string resumen, mensaje;
  } casos[] = {
      {carpeta_.ruta() + "/no/resumen", "No existe la carpeta del resumen: " + carpeta_.ruta() +
                                            "/no (--resumen " + carpeta_.ruta() + "/no/resumen)"},
      {carpeta_.ruta() + "/./flota", "--resumen " + carpeta_.ruta() + "/./flota escribiría " +
                                         carpeta_.ruta() +
                                         "/./flota.csv, que es la lista de trabajos"},
  };
  for (const auto& c : casos) {
    std::string salida;
    EXPECT_EQ(Flota(2, carpeta_.ruta(), {"--trabajos", lista, "--resumen", c.resumen}, salida), 1)
        << salida;
    EXPECT_THAT(salida, testing::HasSubstr("modelado_ro flota: " + c.mensaje)) << salida;
    EXPECT_THAT(salida, testing::Not(testing::HasSubstr("[1/1]"))) << salida;
  }
  EXPECT_EQ(Leer(lista), contenido);
}

// A gateway that does not answer the list of centrals is named, with how to point at another.
TEST_P(FlotaMPI, PasarelaQueNoContestaSeExplica) {
  pasarela = "127.0.0.1:1";
  std::string salida;
  EXPECT_EQ(Flota(2, carpeta_.ruta(),
                  {"--centrales-bd", "--desde", "2015-01-01", "--hasta", "2015-01-02"}, salida),
            1);
  EXPECT_THAT(salida, testing::HasSubstr("La pasarela probada es 127.0.0.1:1; indique otra con "
                                         "--pasarela"))
      << salida;
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(SQLite, FlotaMPI, testing::Values(std::string("sqlite")));

/*
 * Drives ModeladoRO, the command-line entry point, with argument vectors and captured output and
 * error streams, and checks exit codes, the exact text printed and the files created. The fixture
 * gives each test its own temporary folder and appends --raiz pointing inside it, so runs never
 * share a root working folder. As the cases show, exit 0 is success, 2 a rejected command line and
 * 1 a failure while running. The last test compares the simular command with the window's
 * calculate button over the same application state.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/entorno_prueba.h"
#include "lienzo.h"
#include "ucomandos_modeloteorico.h"
#include "ulineacomandos.h"
#include "uparalelo.h"
#include "uparquedemo.h"

namespace {

namespace fs = std::filesystem;

// A fresh folder per test, removed afterwards.
class LineaDeComandos : public testing::Test {
 protected:
  // The folder name joins the run's random seed and the test name, so different tests get distinct
  // paths. Any leftover from an earlier run is removed before the folder is created.
  LineaDeComandos()
      : carpeta(fs::temp_directory_path() /
                ("modelado_ro_" +
                 std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
    fs::remove_all(carpeta);
    fs::create_directories(carpeta);
  }
  ~LineaDeComandos() override { fs::remove_all(carpeta); }

  // Both streams are emptied before each call so every check sees only this run's output. --raiz
  // is added after the command and its options.
  int Ejecutar(std::vector<std::string> args) {
    salida.str("");
    errores.str("");
    args.push_back("--raiz");
    args.push_back((carpeta / "raiz").string());
    return ModeladoRO(args, salida, errores);
  }

  fs::path carpeta;
  std::ostringstream salida;
  std::ostringstream errores;
};

TEST_F(LineaDeComandos, SimularEscribeLasSalidasYElMapa) {
  const fs::path png = carpeta / "mapa.png";
  // --vel=2*4.95 shows that values are read as expressions and may follow '='. The printed wind is
  // 9.9.
  ASSERT_EQ(Ejecutar({"simular", "--demo", "--dir", "270", "--vel=2*4.95", "--mapa", png.string(),
                      "--ancho", "400", "--alto", "250"}),
            0)
      << errores.str();
  EXPECT_EQ(errores.str(), "");
  const std::string s = salida.str();
  // The wind is echoed with the point from the default formats.
  EXPECT_NE(s.find("Viento libre incidente en la central (m/s): 9.9\n"), std::string::npos) << s;
  EXPECT_NE(s.find("Potencia Modelo Teórico [MW]: "), std::string::npos) << s;
  EXPECT_NE(s.find("Velocidad E.M. [m/s] reproducida: 9.9\n"), std::string::npos) << s;
  EXPECT_NE(s.find("Mapa: " + png.string() + "\n"), std::string::npos) << s;
  // A size over 1000 bytes only shows that a real image was written at 400 by 250.
  ASSERT_TRUE(fs::exists(png));
  EXPECT_GT(fs::file_size(png), 1000U);
  // The start-up creates the root working folder.
  EXPECT_TRUE(fs::is_directory(carpeta / "raiz"));
}

// The wind for half the demo farm's authorised power, without being told a power.
TEST_F(LineaDeComandos, VientoConSuPotenciaPorOmision) {
  ASSERT_EQ(Ejecutar({"viento", "--demo"}), 0) << errores.str();
  EXPECT_NE(salida.str().find("Viento libre asociado a la potencia generada (m/s): "),
            std::string::npos)
      << salida.str();
}

TEST_F(LineaDeComandos, LosParametrosSeAplicanAntesDeSimular) {
  ASSERT_EQ(Ejecutar({"simular", "--demo", "--limite", "3"}), 0) << errores.str();
  EXPECT_NE(salida.str().find("Potencia Modelo Teórico [MW]: 3\n"), std::string::npos)
      << salida.str();
  ASSERT_EQ(Ejecutar({"simular", "--demo", "--etha-molino", "0", "--todos"}), 0) << errores.str();
  EXPECT_NE(salida.str().find("Potencia Modelo Teórico [MW]: 0\n"), std::string::npos)
      << salida.str();
  ASSERT_EQ(Ejecutar({"simular", "--demo", "--vel", "0"}), 0) << errores.str();
  EXPECT_NE(salida.str().find("Viento libre incidente en la central (m/s): 0\n"),
            std::string::npos);
}

TEST_F(LineaDeComandos, HilosParaEstaEjecucion) {
  // --hilos is accepted before or after the command and sets the worker count that Hilos reports.
  ASSERT_EQ(Ejecutar({"--hilos", "1", "simular", "--demo"}), 0) << errores.str();
  const std::string uno = salida.str();
  EXPECT_EQ(Hilos(), 1);
  ASSERT_EQ(Ejecutar({"simular", "--demo", "--hilos=3"}), 0) << errores.str();
  // Identical output with 1 and 3 threads shows that the figures do not depend on the thread
  // count.
  EXPECT_EQ(salida.str(), uno);
  EXPECT_EQ(Hilos(), 3);
  // Without the option, every core again.
  ASSERT_EQ(Ejecutar({"simular", "--demo"}), 0) << errores.str();
  FijarHilos(0);
  const int todos = Hilos();
  ASSERT_EQ(Ejecutar({"--hilos", "1", "simular", "--demo"}), 0);
  ASSERT_EQ(Ejecutar({"simular", "--demo"}), 0);
  EXPECT_EQ(Hilos(), todos);
}

TEST_F(LineaDeComandos, Viento) {
  ASSERT_EQ(Ejecutar({"viento", "--demo", "--potencia", "0"}), 0) << errores.str();
  // Zero power maps to zero wind, printed as the only line.
  EXPECT_EQ(salida.str(), "Viento libre asociado a la potencia generada (m/s): 0\n");
  // 16 exceeds the demo farm's authorised 15 MW, so the run exits 1 with the message on errores
  // and nothing on salida.
  EXPECT_EQ(Ejecutar({"viento", "--demo", "--potencia", "16"}), 1);
  EXPECT_EQ(errores.str(),
            "La central tiene una potencia autorizada de 15 MW.\n"
            "Ingrese nuevamente el valor de potencia.\n");
  EXPECT_EQ(salida.str(), "");
}

TEST_F(LineaDeComandos, AyudaDeCadaComandoYVersion) {
  struct Caso {
    std::vector<std::string> args;
    const char* empieza;
    const char* contiene;
  };
  const Caso casos[] = {
      {{"--help"}, "Uso: modelado_ro [opciones generales] COMANDO", "  restricciones  "},
      {{"-h"}, "Uso: modelado_ro [opciones generales] COMANDO", "--formatos iso|regionales"},
      {{"simular", "--help"}, "Uso: modelado_ro simular (--central NID", "--vel M/S"},
      // The general options after the command, and help asked for after other options.
      {{"viento", "--demo", "--raiz", "x", "-h"}, "Uso: modelado_ro viento", "--potencia MW"},
      {{"restricciones", "-h"}, "Uso: modelado_ro restricciones", "--desde FECHA"},
      {{"--version"}, "modelado_ro ", "."},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.empieza);
    salida.str("");
    errores.str("");
    // ModeladoRO is called directly, so the fixture's --raiz is not appended. The viento case
    // passes its own.
    EXPECT_EQ(ModeladoRO(c.args, salida, errores), 0);
    // rfind(x, 0) can only match at position 0, so this is a starts-with check.
    EXPECT_EQ(salida.str().rfind(c.empieza, 0), 0U) << salida.str();
    EXPECT_NE(salida.str().find(c.contiene), std::string::npos) << salida.str();
    EXPECT_EQ(errores.str(), "");
  }
  // Nothing is created for a help request.
  EXPECT_FALSE(fs::exists(carpeta / "raiz"));
}

// The README's commands print the same numbers whatever the machine's locale; regional formats only
// when asked for, with the option or VELTRA_FORMATOS.
TEST_F(LineaDeComandos, LosNumerosNoDependenDelIdioma) {
  const std::vector<std::string> simular = {"simular", "--demo", "--dir", "270", "--vel", "9.9"};
  // --potencia 2*3.5 is an expression, read like the numbers given to simular.
  const std::vector<std::string> viento = {"viento", "--demo", "--potencia", "2*3.5"};
  std::string referencia_simular, referencia_viento;
  {
    // The run under the C locale, with VELTRA_FORMATOS given nullptr, provides the reference
    // output for both commands.
    const TVariableEntorno todo("LC_ALL", "C.UTF-8");
    const TVariableEntorno formatos("VELTRA_FORMATOS", nullptr);
    ASSERT_EQ(Ejecutar(simular), 0) << errores.str();
    referencia_simular = salida.str();
    ASSERT_EQ(Ejecutar(viento), 0) << errores.str();
    referencia_viento = salida.str();
  }
  EXPECT_NE(referencia_simular.find("(m/s): 9.9\n"), std::string::npos) << referencia_simular;
  {
    // Under a Spanish locale the output must still match the C reference byte for byte.
    const TVariableEntorno todo("LC_ALL", "es_ES.UTF-8");
    const TVariableEntorno formatos("VELTRA_FORMATOS", nullptr);
    ASSERT_EQ(Ejecutar(simular), 0) << errores.str();
    EXPECT_EQ(salida.str(), referencia_simular);
    ASSERT_EQ(Ejecutar(viento), 0) << errores.str();
    EXPECT_EQ(salida.str(), referencia_viento);

    // Asked for, the Spanish formats read and print the comma.
    ASSERT_EQ(Ejecutar({"simular", "--demo", "--vel", "9,9", "--formatos", "regionales"}), 0)
        << errores.str();
    EXPECT_NE(salida.str().find("(m/s): 9,9\n"), std::string::npos) << salida.str();
    // With regional formats the point form 9.9 is rejected as a bad command line, exit 2.
    EXPECT_EQ(Ejecutar({"simular", "--demo", "--vel", "9.9", "--formatos", "regionales"}), 2);
  }
  {
    // With this VELTRA_FORMATOS value, 9,9 is accepted and printed with the comma without any
    // --formatos option.
    const TVariableEntorno formatos("VELTRA_FORMATOS", ",;.;/;:;dd/mm/yyyy;dd mmmm yyyy;hh:nn:ss");
    ASSERT_EQ(Ejecutar({"simular", "--demo", "--vel", "9,9"}), 0) << errores.str();
    EXPECT_NE(salida.str().find("(m/s): 9,9\n"), std::string::npos) << salida.str();
    // The option wins over the variable.
    ASSERT_EQ(Ejecutar({"--formatos", "iso", "simular", "--demo", "--vel", "9.9"}), 0)
        << errores.str();
    EXPECT_EQ(salida.str(), referencia_simular);
  }
}

// A period that ends before it starts is a bad command line for every command over dates, told
// before any model or series is looked for; a period of one day is not.
TEST_F(LineaDeComandos, FechasAlRevesSeRechazan) {
  // backtest takes --series and --pmt instead of a central. The named files do not exist, which
  // only matters once the dates pass.
  const std::vector<std::string> comandos[] = {
      {"restricciones", "--central", "8"},
      {"informe", "--central", "8"},
      {"procesar-mc", "--central", "8"},
      {"backtest", "--series", "no.sas", "--pmt", "no.pmt"},
  };
  for (const auto& comando : comandos) {
    SCOPED_TRACE(comando.front());
    std::vector<std::string> args = comando;
    // The dd/mm/yyyy and ISO forms are both accepted. 5 January to 4 January is rejected with exit
    // 2 and nothing printed, quoting each date as written.
    args.insert(args.end(), {"--desde", "05/01/2015", "--hasta", "2015-01-04"});
    EXPECT_EQ(Ejecutar(args), 2);
    EXPECT_EQ(errores.str(),
              "modelado_ro: --hasta '2015-01-04' es anterior a --desde '05/01/2015' (modelado_ro "
              "--help)\n");
    EXPECT_EQ(salida.str(), "");
    // 4 January to 4 January, in both forms, is a one-day period. It passes the date check and
    // fails later with exit 1 because no model or series exists here.
    args = comando;
    args.insert(args.end(), {"--desde", "2015-01-04", "--hasta", "04/01/2015"});
    EXPECT_EQ(Ejecutar(args), 1);
    EXPECT_EQ(errores.str().find("anterior"), std::string::npos) << errores.str();
  }
}

TEST_F(LineaDeComandos, FallosConUnaLineaEnErrores) {
  struct Caso {
    std::vector<std::string> args;
    int estado;
    const char* mensaje;
  };
  // --vel 9,9 fails because the default formats use the point. --hilos rejects 0 and words, --dir
  // must lie in [0, 360), --vel must be 0 or more, and an empty argument list reports the missing
  // command.
  const Caso casos[] = {
      {{"simular", "--demo", "--vel", "9,9"},
       2,
       "modelado_ro: valor no válido para --vel: '9,9' (modelado_ro --help)\n"},
      {{"simular", "--demo", "--etha-molino", "1", "--molino", "9"},
       1,
       "modelado_ro: No existe el molino número 9\n"},
      {{"simular"},
       2,
       "modelado_ro: falta el modelo: --central NID, --pmt ARCHIVO, --demo, --clp ARCHIVO o --pmc "
       "ARCHIVO (modelado_ro --help)\n"},
      {{"viento", "--demo", "--pmt", "x.pmt"},
       2,
       "modelado_ro: un solo modelo: --central NID, --pmt ARCHIVO, --demo, --clp ARCHIVO o --pmc "
       "ARCHIVO (modelado_ro --help)\n"},
      {{"bajar"}, 2, "modelado_ro: falta la central: --central NID (modelado_ro --help)\n"},
      {{"bajar", "--central", "8", "--dir", "90"},
       2,
       "modelado_ro: la opción --dir no corresponde al comando bajar (modelado_ro --help)\n"},
      {{"bajar", "--central", "ocho"},
       2,
       "modelado_ro: valor no válido para --central: 'ocho' (modelado_ro --help)\n"},
      {{"restricciones", "--central", "8", "--desde", "2015-02-30", "--hasta", "2015-03-01"},
       2,
       "modelado_ro: valor no válido para --desde: '2015-02-30' (modelado_ro --help)\n"},
      {{"simular", "--demo", "--formatos", "locales"},
       2,
       "modelado_ro: valor no válido para --formatos: 'locales' (iso o regionales) (modelado_ro "
       "--help)\n"},
      {{"simular", "--demo", "--hilos", "0"},
       2,
       "modelado_ro: valor no válido para --hilos: '0' (modelado_ro --help)\n"},
      {{"--hilos", "dos", "simular", "--demo"},
       2,
       "modelado_ro: valor no válido para --hilos: 'dos' (modelado_ro --help)\n"},
      {{}, 2, "modelado_ro: falta el comando (modelado_ro --help)\n"},
      // The PDF's folder is looked at before anything is computed, under each command's name.
      {{"informe", "--pmc", "x.pmc", "--desde", "2015-01-01", "--hasta", "2015-01-02",
        "--factor-smec", "1", "--pdf", "/no/existe/i.pdf"},
       1,
       "modelado_ro: No existe la carpeta del PDF: /no/existe (--pdf /no/existe/i.pdf)\n"},
      {{"restricciones", "--pmc", "x.pmc", "--desde", "2015-01-01", "--hasta", "2015-01-02",
        "--factor-smec", "1", "--informe-pdf", "/no/existe/i.pdf"},
       1,
       "modelado_ro: No existe la carpeta del PDF: /no/existe (--informe-pdf /no/existe/i.pdf)\n"},
      {{"simular", "--demo", "9.9"},
       2,
       "modelado_ro: argumento de más: '9.9' (modelado_ro --help)\n"},
      {{"simular", "--todos=3", "--demo"},
       2,
       "modelado_ro: la opción --todos no lleva valor (modelado_ro --help)\n"},
      {{"simular", "--demo", "--nada"},
       2,
       "modelado_ro: opción desconocida: --nada (modelado_ro --help)\n"},
      {{"simular", "--demo", "--dir"},
       2,
       "modelado_ro: falta el valor de la opción --dir (modelado_ro --help)\n"},
      {{"calibrarlo", "--demo"},
       2,
       "modelado_ro: comando desconocido: calibrarlo (modelado_ro --help)\n"},
      {{"viento", "--demo", "--mapa", "x.png"},
       2,
       "modelado_ro: la opción --mapa no corresponde al comando viento (modelado_ro --help)\n"},
      {{"simular", "--demo", "--mapa", "x.png", "--ancho", "0"},
       2,
       "modelado_ro: valor no válido para --ancho: '0' (modelado_ro --help)\n"},
      {{"simular", "--demo", "--etha-molino", "1"},
       2,
       "modelado_ro: --etha-molino va con --molino NRO o con --todos (modelado_ro --help)\n"},
      {{"simular", "--demo", "--dir", "400"},
       2,
       "modelado_ro: valor no válido para --dir: '400' (de 0 a menos de 360 grados) "
       "(modelado_ro --help)\n"},
      {{"simular", "--demo", "--dir", "-1"},
       2,
       "modelado_ro: valor no válido para --dir: '-1' (de 0 a menos de 360 grados) "
       "(modelado_ro --help)\n"},
      {{"viento", "--demo", "--vel", "-5"},
       2,
       "modelado_ro: valor no válido para --vel: '-5' (0 m/s o más) (modelado_ro --help)\n"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.mensaje);
    EXPECT_EQ(Ejecutar(c.args), c.estado);
    EXPECT_EQ(errores.str(), c.mensaje);
    // Every listed case leaves salida empty, so no partial figures come before the error line.
    EXPECT_EQ(salida.str(), "");
  }
  // A central whose model was never downloaded: the message says how, and no folder appears.
  const std::string raiz = (carpeta / "raiz").string();
  EXPECT_EQ(Ejecutar({"simular", "--central", "99"}), 1);
  EXPECT_EQ(errores.str(), "modelado_ro: No hay un modelo de la central 99 en " + raiz +
                               " (modelado_ro bajar --central 99)\n");
  EXPECT_FALSE(fs::exists(carpeta / "raiz" / "c99"));
  // A model file that is not there.
  EXPECT_EQ(Ejecutar({"simular", "--pmt", (carpeta / "no.pmt").string()}), 1);
  // Only the path's presence in the message is checked, not its full wording.
  EXPECT_NE(errores.str().find((carpeta / "no.pmt").string()), std::string::npos) << errores.str();

  // The gateway's wait applies to an address given on the command line too.
  {
    // An unreadable VELTRA_PASARELA_ESPERA fails the run with exit 1 even though --pasarela gives
    // the address directly.
    const TVariableEntorno espera("VELTRA_PASARELA_ESPERA", "pronto");
    EXPECT_EQ(Ejecutar({"simular", "--demo", "--pasarela", "localhost:1"}), 1);
    EXPECT_EQ(errores.str(),
              "modelado_ro: VELTRA_PASARELA_ESPERA no válida (segundos): 'pronto'\n");
  }

  // A map that cannot be written fails after the figures, naming the file.
  const std::string png = (carpeta / "no" / "existe" / "mapa.png").string();
  // The exit is 1, not 2: the command line is valid, and the failure comes when the file is
  // written.
  EXPECT_EQ(Ejecutar({"simular", "--demo", "--mapa", png}), 1);
  EXPECT_NE(errores.str().find(png), std::string::npos) << errores.str();
  EXPECT_FALSE(fs::exists(png));
}

}  // namespace

// The command line reads its numbers once and hands them to the same computation the window's
// button runs over the texts of its edits: for the same wind and parameters both show the same
// figures, the direction given as an expression too.
TEST_F(LineaDeComandos, SimularMuestraLoQueMuestraLaVentana) {
  // On the window side, an application state gets the demo farm and its parameter texts filled by
  // MostrarParametrosModelo, which are then edited as a user would.
  TEstadoAplicacion ventana(nullptr);
  ventana.FijarModeloTeorico(CrearParqueDemo());
  TResultadoComando r;
  MostrarParametrosModelo(ventana, r);
  ventana.textos.eDir = "200";
  ventana.textos.eVAnemoEntrada = "7.5";
  ventana.textos.eAlfaTerreno = "0.01";
  ventana.textos.eLimiteDePotencia = "9";
  (void)btCalcularClick(ventana);
  // --dir=2*100 evaluates to 200, the same direction typed in the window.
  ASSERT_EQ(Ejecutar({"simular", "--demo", "--dir=2*100", "--vel", "7.5", "--alfa", "0.01",
                      "--limite", "9"}),
            0)
      << errores.str();
  const TTextosVentana& t = ventana.textos;
  // Each printed line must equal the matching window text exactly, so both paths share formatting
  // and rounding.
  EXPECT_EQ(salida.str(), "Viento libre incidente en la central (m/s): " + t.VientoLibre +
                              "\nPotencia Modelo Teórico [MW]: " + t.ePE_MW_ModeloTeorico +
                              "\nVelocidad E.M. [m/s] reproducida: " + t.eVAnemoResultante + "\n");
  // Another direction is another wind: the number given is the one simulated.
  const std::string a_200 = salida.str();
  ASSERT_EQ(Ejecutar({"simular", "--demo", "--dir", "245", "--vel", "7.5", "--alfa", "0.01",
                      "--limite", "9"}),
            0);
  EXPECT_NE(salida.str(), a_200);
}

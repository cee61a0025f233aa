#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "errores.h"
#include "navegador_prueba.h"
#include "uinforme.h"
#include "uinformerestricciones.h"
#include "uinstantes.h"

namespace {

namespace fs = std::filesystem;

// A throwaway folder removed at the end.
class Carpeta {
 public:
  Carpeta() {
    ruta_ = fs::temp_directory_path() /
            ("informe_prueba_" + std::to_string(::getpid()) + "_" + std::to_string(++contador_));
    fs::create_directories(ruta_);
  }
  ~Carpeta() {
    std::error_code ec;
    fs::remove_all(ruta_, ec);
  }
  [[nodiscard]] std::string ruta(const std::string& nombre = {}) const {
    return nombre.empty() ? ruta_.string() : (ruta_ / nombre).string();
  }

 private:
  fs::path ruta_;
  static inline int contador_ = 0;
};

// Periods a week apart (two by default), two estimators besides the SCADA energy, bands on every
// other period, a sector curve, a small map, a back-test and the figure to quote: every part of
// the page has something to draw. The authorised power is the sum that reads 12.299999999999999.
TDatosInforme Fixture(int n_periodos = 2) {
  TDatosInforme d;
  d.parque = "Parque <Prueba> & Cía";
  d.nid_central = 8;
  d.n_molinos = 3;
  d.potencia_autorizada_mw = 4.1 + 4.1 + 4.1;
  d.factor_smec = 0.97;
  d.desde = CodificarFecha(2015, 1, 1);
  d.hasta = CodificarFecha(2016, 1, 1);
  d.fecha_ejecucion = CodificarFecha(2016, 2, 3) + 14.5 / 24;
  d.entradas.push_back(
      {"Series de 10 minutos", "/datos/c8_series10min.sas", 1234, std::string(64, 'a')});
  // A name that reads like markup, and one like the writer's own placeholders.
  d.estimadores = {"Curva empírica </script><script>throw 1</script>", "@@0@@"};
  for (int k = 0; k < n_periodos; ++k) {
    TPeriodoInforme p;
    p.inicio = CodificarFecha(2015, 1, 10) + 7 * k + 23.0 / 24;
    p.fin = p.inicio + 6.0 / 144;
    p.consigna_mw = 7.5 + k;
    p.energia_scada = 1.0 / 3 + k;
    p.energia_smec = d.factor_smec * p.energia_scada;
    p.energia_estimadores = {0.1 + k, 0.2};
    if (k % 2 == 0) p.bandas = TBandasInforme{0.2 + k, 0.3 + k, 0.45 + k};
    p.muestras_inicio = p.inicio - 3.0 / 144;
    p.muestras_dt = 1.0 / 144;
    for (int i = 0; i < 12; ++i) {
      p.potencia_medida.push_back(i == 5 ? NAN : 8.0 + 0.1 * i);
      p.consigna.push_back(i >= 3 && i < 9 ? p.consigna_mw : 15);
    }
    p.potencias_estimadas.push_back({"Modelo combinado ajustado", std::vector<NReal>(12, 10.25)});
    p.potencias_estimadas.push_back({"Curva empírica", std::vector<NReal>(12, 9.5)});
    for (int i = 0; i < 6; ++i) {
      d.energia.push_back({p.inicio + i / 144.0, p.energia_scada / 6});
    }
    d.periodos.push_back(std::move(p));
  }
  TCurvaInforme c;
  c.direccion = 270;
  c.sector_desde = 255;
  c.sector_hasta = 285;
  for (int i = 0; i <= 25; ++i) {
    c.velocidades.push_back(i);
    c.teorica.push_back(std::min(15.0, 0.02 * i * i * i));
    c.empirica.push_back(std::min(14.5, 0.019 * i * i * i));
    c.combinada.push_back(std::min(14.8, 0.0195 * i * i * i));
  }
  for (int i = 0; i < 500; ++i) {
    const NReal v = 3 + (i % 120) / 10.0;
    c.muestra_velocidad.push_back(v);
    c.muestra_potencia.push_back(std::min(15.0, 0.02 * v * v * v));
    c.muestra_filtro.push_back(static_cast<TFiltroMuestra>(i % kNumeroFiltros));
  }
  d.curva = std::move(c);
  TMapaInforme m;
  m.direccion = 250;
  m.velocidad = 8;
  m.x0 = -300;
  m.y0 = -300;
  m.dx = m.dy = 50;
  m.nx = 40;
  m.ny = 20;
  for (int j = 0; j < m.ny; ++j) {
    for (int i = 0; i < m.nx; ++i) m.campo.push_back(i == 0 ? NAN : 6 + 0.05 * i - 0.02 * j);
  }
  m.molinos = {{1, 500, 0}, {2, 500, 300}, {3, 1100, 0}};
  d.mapa = std::move(m);
  TBacktestInforme b;
  b.periodos.push_back({d.periodos[0].inicio, 0.33, 0.3, TBandasInforme{0.2, 0.3, 0.45}});
  if (d.periodos.size() > 1) b.periodos.push_back({d.periodos[1].inicio, 1.4, 1.33, std::nullopt});
  d.backtest = std::move(b);
  TEstimacionInforme e;
  e.recomendado = "sectores_esperada";
  e.total = 0.1 + 1.1;
  e.banda_total = {1.0, 1.25, 1.5};
  e.periodos_contraste = 2;
  e.error_total_pct = -1.5;
  e.mae_periodo = 0.05;
  e.mae_periodo_binada = 0.1;
  e.cobertura = 0.8;
  d.estimacion = e;
  d.cifra = CifraACitarDeEstimacion(d);
  return d;
}

std::size_t Apariciones(const std::string& texto, const std::string& buscado) {
  std::size_t n = 0;
  for (std::size_t i = texto.find(buscado); i != std::string::npos;
       i = texto.find(buscado, i + 1)) {
    ++n;
  }
  return n;
}

TEST(Informe, NumerosSinLocale) {
  const struct {
    NReal x;
    int decimales;
    const char* corto;
    const char* fijo;
  } casos[] = {{0.1, 3, "0.1", "0.100"},          {1.0 / 3, 3, "0.3333333333333333", "0.333"},
               {-0.0001, 3, "-1e-04", "0.000"},   {1234567.5, 1, "1234567.5", "1234567.5"},
               {-2.5e-20, 2, "-2.5e-20", "0.00"}, {0.0, 3, "0", "0.000"}};
  const char* previo = std::setlocale(LC_ALL, "es_ES.UTF-8");
  for (const auto& c : casos) {
    SCOPED_TRACE(c.corto);
    EXPECT_EQ(NumeroInforme(c.x), c.corto);
    EXPECT_EQ(NumeroFijoInforme(c.x, c.decimales), c.fijo);
  }
  EXPECT_EQ(NumeroFijoInforme(NAN, 3), "");
  if (previo != nullptr) std::setlocale(LC_ALL, "C");
}

TEST(Informe, EnergiaPorMesYHora) {
  // A sample on the hour belongs to that hour, even as a day number a hair below it.
  const TFechaHora enero = CodificarFecha(2015, 1, 31);
  const std::vector<TEnergiaMuestra> e = {{enero + 23.0 / 24, 1},
                                          {enero + 23.0 / 24 + 1.0 / 144, 2},
                                          {CodificarFecha(2015, 2, 1) - 1e-12, 4},
                                          {CodificarFecha(2015, 3, 1) + 7.0 / 24, 8}};
  const std::vector<TEnergiaMes> meses = EnergiaPorMes(e);
  ASSERT_EQ(meses.size(), 3U);
  EXPECT_EQ(meses[0].mes, "2015-01");
  EXPECT_EQ(meses[0].energia, 3);
  EXPECT_EQ(meses[1].mes, "2015-02");
  EXPECT_EQ(meses[1].energia, 4);
  EXPECT_EQ(meses[2].energia, 8);
  // Within a span every month shows, and a span ending on the first of a month leaves it out.
  const std::vector<TEnergiaMes> con_span =
      EnergiaPorMes(e, CodificarFecha(2014, 12, 15), CodificarFecha(2015, 5, 1));
  ASSERT_EQ(con_span.size(), 5U);
  EXPECT_EQ(con_span[0].mes, "2014-12");
  EXPECT_EQ(con_span[0].energia, 0);
  EXPECT_EQ(con_span[3].mes, "2015-03");
  EXPECT_EQ(con_span[3].energia, 8);
  EXPECT_EQ(con_span[4].mes, "2015-04");
  const std::vector<NReal> horas = EnergiaPorHora(e);
  ASSERT_EQ(horas.size(), 24U);
  EXPECT_EQ(horas[23], 3);
  EXPECT_EQ(horas[0], 4);
  EXPECT_EQ(horas[7], 8);
}

TEST(Informe, NombresLegiblesYPeriodoAnalizado) {
  const struct {
    const char* codigo;
    const char* legible;
  } nombres[] = {
      {"apilado", "Combinación ponderada de estimadores"},
      {"curva_binada", "Curva de potencia medida"},
      {"sectores_esperada", "Curva de potencia medida por sectores, con pérdida esperada"},
      {"combinado_persistente", "Modelo combinado, con predicción desde los bordes"},
      {"local_condicional", "Curva de potencia medida local, con deriva condicionada"},
      // Names the report does not know stay as they are rather than being half translated.
      {"binada_nueva", "binada_nueva"},
      {"otro", "otro"},
  };
  for (const auto& n : nombres) EXPECT_EQ(NombreEstimadorLegible(n.codigo), n.legible);

  // The run's span ends at the midnight after the last day the user named.
  const struct {
    TFechaHora desde, hasta;
    const char* texto;
  } periodos[] = {
      {CodificarFecha(2018, 1, 1), CodificarFecha(2019, 1, 1),
       "del 2018-01-01 al 2018-12-31, ambos incluidos"},
      {CodificarFecha(2018, 3, 5), CodificarFecha(2018, 3, 6), "el 2018-03-05"},
      {CodificarFecha(2018, 3, 5) + 0.25, CodificarFecha(2018, 3, 6),
       "de 2018-03-05 06:00 a 2018-03-06 00:00"},
  };
  for (const auto& p : periodos) EXPECT_EQ(PeriodoAnalizado(p.desde, p.hasta), p.texto);
}

// The flags the figure to quote carries: none on a sound run, one sentence per doubt otherwise.
TEST(Informe, CifraACitarYSusAvisos) {
  const TDatosInforme sana = Fixture();
  ASSERT_TRUE(sana.cifra.has_value());
  EXPECT_EQ(sana.cifra->valor, sana.estimacion->total);
  EXPECT_EQ(sana.cifra->banda.p90, sana.estimacion->banda_total.p90);
  EXPECT_EQ(sana.cifra->fuente, "sectores_esperada");
  EXPECT_THAT(sana.cifra->avisos, testing::IsEmpty());
  EXPECT_FALSE(sana.cifra->diferencia.empty());

  const struct {
    const char* caso;
    void (*cambio)(TDatosInforme&);
    const char* aviso;
  } casos[] = {
      {"contraste sin calcular",
       [](TDatosInforme& d) { d.estimacion->recomendado_contraste = "apilado"; },
       "El contraste recomienda Combinación ponderada de estimadores"},
      {"fuera de su banda", [](TDatosInforme& d) { d.estimacion->total = 2; },
       "fuera de su propia banda"},
      // The first period's P50 is 0.3 MWh: a total's P50 under it is told, with the reason.
      {"P50 del total bajo el de un período",
       [](TDatosInforme& d) {
         d.estimacion->banda_total = {0.1, 0.25, 1.5};
       },
       "El P50 del total (0.250 MWh) queda por debajo del P50 del período 1 (0.300 MWh)"},
      {"banda estrecha", [](TDatosInforme& d) { d.estimacion->cobertura = 0.55; },
       "el 55.0 % de los"},
      // A figure the estimation could not give is told, never a blank beside its unit.
      {"total sin valor", [](TDatosInforme& d) { d.estimacion->total = NAN; }, "no dio total"},
      {"banda sin valor", [](TDatosInforme& d) { d.estimacion->banda_total.p90 = NAN; },
       "La banda P10–P90 de la cifra no se pudo calcular"},
      // A period the estimator gave nothing for leaves its column's total empty: it is told.
      {"período sin estimación",
       [](TDatosInforme& d) { d.periodos[1].energia_estimadores[1] = NAN; },
       "@@0@@ no dio energía para 1 de los 2 períodos"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    TDatosInforme d = Fixture();
    c.cambio(d);
    const std::optional<TCifraACitar> cifra = CifraACitarDeEstimacion(d);
    ASSERT_TRUE(cifra.has_value());
    ASSERT_EQ(cifra->avisos.size(), 1U);
    EXPECT_THAT(cifra->avisos[0], testing::HasSubstr(c.aviso));
  }
  TDatosInforme sin_estimacion = Fixture();
  sin_estimacion.estimacion.reset();
  EXPECT_FALSE(CifraACitarDeEstimacion(sin_estimacion).has_value());
}

TEST(Informe, PaginaAutonomaYEscapada) {
  ASSERT_TRUE(BibliotecaGraficosIncluida()) << "scripts/setup-deps.sh installs the chart library";
  const TDatosInforme d = Fixture();
  const std::string h = TextoInforme(d);
  // Nothing is fetched: no external scripts, styles or images.
  const auto npos = std::string::npos;
  EXPECT_EQ(h.find("src="), npos);
  EXPECT_EQ(h.find("<link"), npos);
  EXPECT_NE(h.find("Chart.js v4.5.1"), npos);
  // Names go in as text, never as markup, in the table and in the data block alike.
  EXPECT_NE(h.find("Parque &lt;Prueba&gt; &amp; Cía"), npos);
  EXPECT_EQ(h.find("<script>throw"), npos);
  EXPECT_EQ(h.find("</script><script>throw"), npos);
  // What a client reads: the input by its name alone, the power to the kW, the span as given,
  // estimators in plain words and the glossary at the end.
  EXPECT_EQ(h.find("/datos/"), npos);
  EXPECT_NE(h.find("<td>c8_series10min.sas</td>"), npos);
  EXPECT_NE(h.find("12.300 MW"), npos);
  EXPECT_EQ(h.find("12.29999"), npos);
  EXPECT_NE(h.find("del 2015-01-01 al 2015-12-31, ambos incluidos"), npos);
  EXPECT_EQ(h.find("sectores_esperada"), npos);
  EXPECT_NE(h.find("Estimación: Curva de potencia medida por sectores, con pérdida esperada"),
            npos);
  EXPECT_NE(h.find("id=\"glosario\""), npos);
  EXPECT_NE(h.find("Ejecución del 2016-02-03 14:30 UTC"), npos);
  // The same page on a Spanish machine.
  const char* previo = std::setlocale(LC_ALL, "es_ES.UTF-8");
  const std::string es = TextoInforme(d);
  if (previo != nullptr) std::setlocale(LC_ALL, "C");
  EXPECT_EQ(es, h);

  // Written whole through a temporary file: nothing else is left in the folder.
  Carpeta c;
  EscribirInforme(c.ruta("informe.html"), d);
  EXPECT_EQ(std::distance(fs::directory_iterator(c.ruta()), fs::directory_iterator()), 1);
  EXPECT_THROW(EscribirInforme(c.ruta("no/existe/informe.html"), d), ExcepcionES);

  // A farm's name goes into the title, the text and the printed pages' heading, this last one
  // inside the style element: none of them may end that element or open markup.
  const struct {
    const char* parque;
    const char* en_texto;
  } nombres[] = {
      {"</style><script>throw 2</script>", "&lt;/style&gt;&lt;script&gt;throw 2&lt;/script&gt;"},
      {"Ñandú \"El Cerro\" 中 & 'Sur'", "Ñandú &quot;El Cerro&quot; 中 &amp; 'Sur'"},
  };
  for (const auto& n : nombres) {
    SCOPED_TRACE(n.parque);
    TDatosInforme x = Fixture();
    x.parque = n.parque;
    const std::string p = TextoInforme(x);
    EXPECT_EQ(p.find("<script>throw 2"), npos);
    EXPECT_EQ(Apariciones(p, "</style"), Apariciones(h, "</style"));
    EXPECT_NE(p.find(std::string("<dd>") + n.en_texto + " (central 8"), npos);
  }

  // A figure the run could not give shows as such: no "nan", no bare unit.
  TDatosInforme sin_cifras = Fixture();
  sin_cifras.periodos[0].consigna_mw = NAN;
  sin_cifras.periodos[1].energia_estimadores[0] = NAN;
  sin_cifras.estimacion->total = NAN;
  sin_cifras.cifra = CifraACitarDeEstimacion(sin_cifras);
  const std::string sc = TextoInforme(sin_cifras);
  EXPECT_EQ(sc.find("\"nan\""), npos);
  EXPECT_EQ(sc.find("\"> MWh"), npos);
  EXPECT_NE(sc.find("id=\"valor-cifra\" data-v=\"\">sin valor</p>"), npos);
}

// The page as a browser runs it: every chart drawn with the expected series, no script errors,
// and the table's totals equal to the sums of the periods; also for a run that found no period
// and has no curve or map.
TEST(Informe, ElNavegadorDibujaCadaGrafico) {
  const auto navegador = prueba_informe::Navegador();
  if (!navegador) GTEST_SKIP() << "chromium no está instalado";
  TDatosInforme vacio;
  vacio.parque = "Sin restricciones";
  vacio.desde = CodificarFecha(2015, 1, 1);
  vacio.hasta = CodificarFecha(2015, 2, 1);
  for (const TDatosInforme& d : {Fixture(), vacio}) {
    SCOPED_TRACE(d.parque);
    Carpeta c;
    EscribirInforme(c.ruta("informe.html"), d);
    const std::string dom =
        prueba_informe::VolcarDOM(*navegador, c.ruta("informe.html"), c.ruta("perfil"));
    const nlohmann::json v = prueba_informe::Verificacion(dom);
    ASSERT_TRUE(v.is_object()) << dom.substr(0, 2000);
    EXPECT_EQ(v["errores"], nlohmann::json::array());
    const std::vector<TGraficoEsperado> esperados = GraficosEsperados(d);
    ASSERT_EQ(v["graficos"].size(), esperados.size());
    for (std::size_t k = 0; k < esperados.size(); ++k) {
      SCOPED_TRACE(esperados[k].id);
      const nlohmann::json& g = v["graficos"][k];
      EXPECT_EQ(g["id"], esperados[k].id);
      EXPECT_EQ(g["series"], esperados[k].series);
      EXPECT_EQ(g["dibujado"], true);
    }
    NReal scada = 0, smec = 0;
    std::vector<NReal> estimadores(d.estimadores.size(), 0.0);
    for (const TPeriodoInforme& p : d.periodos) {
      scada += p.energia_scada;
      smec += p.energia_smec;
      for (std::size_t e = 0; e < estimadores.size(); ++e)
        estimadores[e] += p.energia_estimadores[e];
    }
    std::vector<double> totales = {scada, smec};
    totales.insert(totales.end(), estimadores.begin(), estimadores.end());
    // The total's band under the periods' bands.
    if (d.estimacion) {
      totales.insert(totales.end(), {d.estimacion->banda_total.p10, d.estimacion->banda_total.p50,
                                     d.estimacion->banda_total.p90});
    }
    EXPECT_EQ(prueba_informe::ValoresFila(dom, "totales"), totales);
    // The headline: the figure to quote when there is one, the SCADA total otherwise.
    const std::string cifra = prueba_informe::Entre(dom, "id=\"valor-cifra\" data-v=\"", "\"");
    EXPECT_EQ(std::stod(cifra), d.cifra ? d.cifra->valor : scada);
    // Each period from its first restricted sample to the instant its last one ends, as the run's
    // files give them.
    for (std::size_t k = 0; k < d.periodos.size(); ++k) {
      const std::string fila = prueba_informe::Entre(
          dom, "<tr data-periodo=\"" + std::to_string(k + 1) + "\">", "</tr>");
      EXPECT_THAT(fila, testing::HasSubstr("data-v=\"" + InstanteISO(d.periodos[k].inicio) + "\""));
      EXPECT_THAT(fila, testing::HasSubstr("data-v=\"" + InstanteISO(d.periodos[k].fin) + "\""));
    }
  }
}

// "2015-01-10 23:00", as the page writes an instant.
std::string Minutos(TFechaHora t) {
  std::string s = InstanteISO(t).substr(0, 16);
  s[10] = ' ';
  return s;
}

// The page printed as an engineer sends it: every period row with its band (a table longer than a
// page), the headline figure, page numbers and the run's date, and no path of the machine.
TEST(Informe, ElPDFTieneCadaPeriodoYLaCifra) {
  if (NavegadorParaPDF().empty()) GTEST_SKIP() << "chromium no está instalado";
  const TDatosInforme d = Fixture(40);
  Carpeta c;
  EscribirInforme(c.ruta("informe.html"), d);
  ImprimirInformePDF(c.ruta("informe.html"), c.ruta("informe.pdf"));
  const std::optional<std::string> texto = prueba_informe::TextoPDF(c.ruta("informe.pdf"));
  if (!texto) GTEST_SKIP() << "pdftotext no está instalado (poppler-utils)";
  // Only the PDF is left beside the page: the browser's profile went with its temporary folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(c.ruta()), fs::directory_iterator()), 2);

  std::vector<std::string> lineas;
  std::istringstream flujo(*texto);
  for (std::string l; std::getline(flujo, l);) lineas.push_back(l);
  for (std::size_t k = 0; k < d.periodos.size(); ++k) {
    SCOPED_TRACE("período " + std::to_string(k + 1));
    const TPeriodoInforme& p = d.periodos[k];
    const auto fila = std::find_if(lineas.begin(), lineas.end(), [&](const std::string& l) {
      return l.find(Minutos(p.inicio)) != std::string::npos &&
             l.find(Minutos(p.fin)) != std::string::npos;
    });
    ASSERT_NE(fila, lineas.end());
    EXPECT_THAT(*fila, testing::HasSubstr(NumeroFijoInforme(p.energia_scada, 3)));
    // The band's columns are the last ones: the row is whole when its P90 is there.
    if (p.bandas) {
      EXPECT_THAT(*fila, testing::HasSubstr(NumeroFijoInforme(p.bandas->p90, 3)));
    }
  }
  for (const char* t :
       {"P10", "P50", "P90", "Página 1 de ", "Ejecución del 2016-02-03 14:30 UTC", "Glosario"}) {
    EXPECT_THAT(*texto, testing::HasSubstr(t));
  }
  // The headline's figure is the first number after its label.
  const std::size_t etiqueta = texto->find("Energía no suministrada a citar");
  ASSERT_NE(etiqueta, std::string::npos);
  std::smatch m;
  const std::string resto = texto->substr(etiqueta);
  ASSERT_TRUE(std::regex_search(resto, m, std::regex(R"(([0-9]+\.[0-9]+) MWh)")));
  EXPECT_EQ(m[1].str(), NumeroFijoInforme(d.cifra->valor, 3));
  EXPECT_FALSE(std::regex_search(*texto, std::regex(R"((^|[\s(])/[A-Za-z0-9_.-]+/)")))
      << "una ruta absoluta en el PDF";
  EXPECT_EQ(texto->find("file:"), std::string::npos);

  // A page whose path holds what a URL reads otherwise ('#' a fragment, "%41" an 'A', a blank,
  // a 'ñ') is still the one printed, not a folder's listing or a neighbour with the decoded name.
  Carpeta otra;
  fs::create_directories(otra.ruta("año #1"));
  const std::string pagina = otra.ruta("año #1/informe %41.html");
  TDatosInforme una = Fixture(1);
  una.parque = "Parque de la ruta rara";
  EscribirInforme(pagina, una);
  EscribirInforme(otra.ruta("año #1/informe A.html"), Fixture(1));
  ImprimirInformePDF(pagina, otra.ruta("informe.pdf"));
  const std::optional<std::string> impreso = prueba_informe::TextoPDF(otra.ruta("informe.pdf"));
  ASSERT_TRUE(impreso.has_value());
  EXPECT_THAT(*impreso, testing::HasSubstr("Parque de la ruta rara"));
}

}  // namespace

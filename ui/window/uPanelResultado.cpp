/*
 * Reads the restriction estimation's JSON into a TResultadoRestricciones and shows it in a dialog
 * that stays open beside the window. ArchivoEstimacionRestricciones names the file from the
 * central's estimation prefix. LeerResultadoRestricciones turns a missing file into no result and
 * a malformed one into an Excepcion. Mostrar fills the labels and the period table from that
 * result, and keeps the report path and the two callbacks that the "Abrir el informe" button uses
 * later.
 */
#include "uPanelResultado.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "errores.h"
#include "numtext.h"
#include "uFormatosQt.h"
#include "uestimacion_ejecucion.h"

namespace {

using json = nlohmann::json;

// Three decimals, as the run's own lines give them: a month's loss can be a fraction of a MWh.
std::string Mwh(double x) { return RealAFijo(x, 0, 3); }

// A required number: a missing key or a non-number raises Excepcion naming the file and the key,
// so the read stops rather than going on with a zero. Whole JSON numbers also pass and are read as
// double.
double Numero(const json& j, const char* clave, const std::string& archivo) {
  if (!j.contains(clave) || !j[clave].is_number()) {
    throw Excepcion("El archivo " + archivo + " no tiene el número " + clave);
  }
  return j[clave].get<double>();
}

}  // namespace

std::string ArchivoEstimacionRestricciones(std::int32_t central) {
  return PrefijoEstimacion(central) + "_ens.json";
}

std::optional<TResultadoRestricciones> LeerResultadoRestricciones(const std::string& archivo) {
  std::error_code ec;
  // A missing path, a directory or a filesystem error (caught in `ec`, not thrown) all count as no
  // estimation, not as a failure.
  if (!std::filesystem::is_regular_file(archivo, ec)) return std::nullopt;
  std::ifstream f(archivo, std::ios::binary);
  std::ostringstream texto;
  texto << f.rdbuf();
  json j;
  try {
    // A parse error, such as a truncated file, becomes Excepcion with the library's message after
    // the file name.
    j = json::parse(texto.str());
  } catch (const json::exception& e) {
    throw Excepcion("El archivo " + archivo + " no se puede leer: " + e.what());
  }
  // Only this object is mandatory at the top level. Inside it, estimador and respaldo fall back to
  // empty and false, while the five figures below must all be numbers.
  if (!j.contains("cifra_a_citar") || !j["cifra_a_citar"].is_object()) {
    throw Excepcion("El archivo " + archivo + " no tiene cifra_a_citar");
  }
  const json& c = j["cifra_a_citar"];
  TResultadoRestricciones r;
  r.estimador = c.value("estimador", std::string());
  r.cifra_scada = Numero(c, "SCADA_MWh", archivo);
  r.p10 = Numero(c, "P10_SCADA_MWh", archivo);
  r.p50 = Numero(c, "P50_SCADA_MWh", archivo);
  r.p90 = Numero(c, "P90_SCADA_MWh", archivo);
  r.cifra_smec = Numero(c, "SMEC_MWh", archivo);
  r.respaldo = c.value("respaldo", false);
  // Entries of textos_avisos that are not strings are skipped without complaint.
  if (c.contains("textos_avisos") && c["textos_avisos"].is_array()) {
    for (const json& a : c["textos_avisos"]) {
      if (a.is_string()) r.avisos.push_back(a.get<std::string>());
    }
  }
  // calculo_restricciones stays empty unless this number is present; Mostrar then leaves its line
  // out of the detail.
  if (c.contains("otras_cifras") && c["otras_cifras"].is_object()) {
    const json& o = c["otras_cifras"];
    if (o.contains("calculo_restricciones_SCADA_MWh") &&
        o["calculo_restricciones_SCADA_MWh"].is_number()) {
      r.calculo_restricciones = o["calculo_restricciones_SCADA_MWh"].get<double>();
    }
  }
  // The periods are optional. A period without a recomendado object is still listed, with zero
  // figures and empty dates for missing keys; once recomendado is there, all three of its numbers
  // are required.
  if (j.contains("periodos") && j["periodos"].is_array()) {
    for (const json& p : j["periodos"]) {
      TResultadoRestricciones::TPeriodo x;
      x.inicio = p.value("inicio", std::string());
      x.fin = p.value("fin", std::string());
      if (p.contains("recomendado") && p["recomendado"].is_object()) {
        const json& rec = p["recomendado"];
        x.mwh = Numero(rec, "SCADA_MWh", archivo);
        x.p10 = Numero(rec, "P10_SCADA_MWh", archivo);
        x.p90 = Numero(rec, "P90_SCADA_MWh", archivo);
      }
      r.periodos.push_back(std::move(x));
    }
  }
  return r;
}

TPanelResultado::TPanelResultado(QWidget* padre) : QDialog(padre) {
  setObjectName(QStringLiteral("PanelResultado"));
  setWindowTitle(QStringLiteral("Resultado de las restricciones operativas"));
  // Not modal, so the main window stays usable while the result is shown.
  setModal(false);
  auto* v = new QVBoxLayout(this);
  auto* titulo =
      new QLabel(QStringLiteral("Energía no suministrada, cifra a citar (SCADA):"), this);
  v->addWidget(titulo);
  lCifraACitar = new QLabel(this);
  lCifraACitar->setObjectName(QStringLiteral("lCifraACitar"));
  QFont grande = lCifraACitar->font();
  grande.setPointSizeF(grande.pointSizeF() * 1.6);
  grande.setBold(true);
  lCifraACitar->setFont(grande);
  lCifraACitar->setTextInteractionFlags(Qt::TextSelectableByMouse);
  v->addWidget(lCifraACitar);
  lBanda = new QLabel(this);
  lBanda->setObjectName(QStringLiteral("lBanda"));
  lBanda->setTextInteractionFlags(Qt::TextSelectableByMouse);
  v->addWidget(lBanda);
  lDetalle = new QLabel(this);
  lDetalle->setObjectName(QStringLiteral("lDetalle"));
  lDetalle->setWordWrap(true);
  lDetalle->setTextInteractionFlags(Qt::TextSelectableByMouse);
  v->addWidget(lDetalle);
  // Starts with no rows; Mostrar sets the row count for each result.
  tPeriodos = new QTableWidget(0, 4, this);
  tPeriodos->setObjectName(QStringLiteral("tPeriodos"));
  tPeriodos->setHorizontalHeaderLabels({QStringLiteral("Inicio"), QStringLiteral("Fin"),
                                        QStringLiteral("MWh"), QStringLiteral("P10 – P90 MWh")});
  tPeriodos->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tPeriodos->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  tPeriodos->verticalHeader()->setVisible(false);
  // Stretch factor 1 gives the table any extra height of the dialog.
  v->addWidget(tPeriodos, 1);
  auto* botones = new QHBoxLayout();
  botones->addStretch(1);
  btAbrirInforme = new QPushButton(QStringLiteral("Abrir el informe"), this);
  btAbrirInforme->setObjectName(QStringLiteral("btAbrirInforme"));
  botones->addWidget(btAbrirInforme);
  auto* cerrar = new QPushButton(QStringLiteral("Cerrar"), this);
  botones->addWidget(cerrar);
  v->addLayout(botones);
  connect(btAbrirInforme, &QPushButton::clicked, this, &TPanelResultado::AbrirInforme);
  connect(cerrar, &QPushButton::clicked, this, &QDialog::close);
  resize(640, 480);
}

void TPanelResultado::Mostrar(const std::optional<TResultadoRestricciones>& resultado,
                              const std::string& informe,
                              std::function<bool(const std::string&)> abrir,
                              std::function<void(const std::string&)> error) {
  informe_ = informe;
  abrir_ = std::move(abrir);
  error_ = std::move(error);
  // With no report path the button is disabled; its tooltip shows the path it would open.
  btAbrirInforme->setEnabled(!informe_.empty());
  btAbrirInforme->setToolTip(QTexto(informe_));
  // Cleared before either branch, so a previous run's periods never remain under a new result or
  // under "sin estimación".
  tPeriodos->setRowCount(0);
  if (!resultado) {
    // The run's tables and report stand; only the estimation is missing.
    lCifraACitar->setText(QStringLiteral("sin estimación"));
    lBanda->clear();
    lDetalle->setText(
        QStringLiteral("La estimación de la energía no suministrada no se calculó; el informe "
                       "muestra los periodos y el cálculo de restricciones."));
    return;
  }
  const TResultadoRestricciones& r = *resultado;
  lCifraACitar->setText(QTexto(Mwh(r.cifra_scada) + " MWh"));
  lBanda->setText(QTexto("P10 " + Mwh(r.p10) + " – P50 " + Mwh(r.p50) + " – P90 " + Mwh(r.p90) +
                         " MWh; SMEC " + Mwh(r.cifra_smec) + " MWh"));
  // For instance, estimador "x" with respaldo true and three periods gives "Estimador: x
  // (respaldo); periodos: 3".
  std::string detalle = "Estimador: " + r.estimador + (r.respaldo ? " (respaldo)" : "") +
                        "; periodos: " + IntATexto(static_cast<std::int64_t>(r.periodos.size()));
  if (r.calculo_restricciones) {
    detalle +=
        "\nTotal del cálculo de restricciones (ajuste_24h): " + Mwh(*r.calculo_restricciones) +
        " MWh, el cálculo reglamentario, no una estimación de lo perdido.";
  }
  for (const std::string& a : r.avisos) detalle += "\nAviso: " + a;
  lDetalle->setText(QTexto(detalle));
  // Rows are sized first and then filled one period per row in file order; the table takes
  // ownership of each new item.
  tPeriodos->setRowCount(static_cast<int>(r.periodos.size()));
  int fila = 0;
  for (const auto& p : r.periodos) {
    const std::string celdas[] = {p.inicio, p.fin, Mwh(p.mwh), Mwh(p.p10) + " – " + Mwh(p.p90)};
    for (int k = 0; k < 4; ++k) {
      tPeriodos->setItem(fila, k, new QTableWidgetItem(QTexto(celdas[k])));
    }
    ++fila;
  }
}

// The callbacks stored by the last Mostrar are used here. An unset abrir counts as a failure, and
// the failure is reported only if an error callback was given.
void TPanelResultado::AbrirInforme() {
  if (informe_.empty()) return;
  if (!abrir_ || !abrir_(informe_)) {
    if (error_) error_("No se pudo abrir el informe en el navegador: " + informe_);
  }
}

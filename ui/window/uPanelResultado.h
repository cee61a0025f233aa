#pragma once

#include <QDialog>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QPushButton;
class QTableWidget;

// What the window shows of a restriction run: the figure to quote with its band, the total of the
// restriction computation beside it, and the periods, as the estimation's JSON gives them.
struct TResultadoRestricciones {
  std::string estimador;
  double cifra_scada = 0, p10 = 0, p50 = 0, p90 = 0;
  double cifra_smec = 0;
  std::optional<double> calculo_restricciones;
  bool respaldo = false;
  std::vector<std::string> avisos;
  struct TPeriodo {
    std::string inicio, fin;
    double mwh = 0, p10 = 0, p90 = 0;
  };
  std::vector<TPeriodo> periodos;
};

// The estimation's JSON that a restriction run of `central` leaves in its folder.
std::string ArchivoEstimacionRestricciones(std::int32_t central);

// The result read from that JSON; nothing when the file is not there (the estimation failed or
// was cancelled). Raises Excepcion naming the file when it does not read.
std::optional<TResultadoRestricciones> LeerResultadoRestricciones(const std::string& archivo);

// A window of its own beside the main one, not modal: the last restriction run's result and a
// button that opens its report.
class TPanelResultado : public QDialog {
  Q_OBJECT

 public:
  explicit TPanelResultado(QWidget* padre);

  // `abrir` opens the report and says whether the desktop could; `error` tells when it could not.
  void Mostrar(const std::optional<TResultadoRestricciones>& resultado, const std::string& informe,
               std::function<bool(const std::string&)> abrir,
               std::function<void(const std::string&)> error);

  QLabel* lCifraACitar = nullptr;
  QLabel* lBanda = nullptr;
  QLabel* lDetalle = nullptr;
  QTableWidget* tPeriodos = nullptr;
  QPushButton* btAbrirInforme = nullptr;

 private:
  void AbrirInforme();

  std::string informe_;
  std::function<bool(const std::string&)> abrir_;
  std::function<void(const std::string&)> error_;
};

/*
 * Keeps the application's current objects consistent as they are replaced. Setting the theoretical
 * model clears the selected turbine and drops any calibrator or combined model built on the
 * previous model. The calibrator and the combined model each keep their own model reference.
 */
#include "uestadoaplicacion.h"

#include <utility>

#include "errores.h"
#include "numtext.h"
#include "ucalcrestriccionesoperativas.h"

TEstadoAplicacion::TEstadoAplicacion(std::unique_ptr<TDBrosxCon> conexion)
    : conexion_(std::move(conexion)) {
  textos.eVAnemoEntrada = RealAGeneral(9.9);
  textos.eGamma_Atmosfera = RealAGeneral(0.4);
  textos.eAlfaTerreno = RealAGeneral(0.5);
}

TEstadoAplicacion::~TEstadoAplicacion() { Cerrar(); }

TDBrosxCon& TEstadoAplicacion::Conexion() {
  if (!conexion_) throw Excepcion("No hay conexión con la base de datos.");
  return *conexion_;
}

void TEstadoAplicacion::FijarModeloTeorico(std::shared_ptr<TParque_ModeloTeorico> modelo) {
  // Re-setting the same model returns here, so the selected turbine and the dependent objects
  // survive.
  if (modelo == modelo_teorico_) return;
  const std::shared_ptr<TParque_ModeloTeorico> anterior = std::exchange(modelo_teorico_, modelo);
  molino_seleccionado_ = nullptr;
  // With no previous model, an empty model slot would compare equal to it and wrongly drop a
  // calibrator.
  if (!anterior) return;
  if (modelo_del_calibrador_ == anterior) LiberarCalibrador();
  if (modelo_del_combinado_ == anterior) LiberarModeloCombinado();
}

void TEstadoAplicacion::SeleccionarMolino(TMolino* molino) {
  if (molino != nullptr) {
    bool propio = false;
    if (modelo_teorico_) {
      // Compares the owned turbines' addresses; with no current model, any non-null turbine is
      // refused.
      for (const auto& m : modelo_teorico_->molinos) propio = propio || m.get() == molino;
    }
    if (!propio) throw Excepcion("El molino seleccionado no pertenece al modelo actual.");
  }
  molino_seleccionado_ = molino;
}

void TEstadoAplicacion::FijarCalibrador(std::shared_ptr<TCalibradorParque> calibrador,
                                        std::shared_ptr<TParque_ModeloTeorico> su_modelo,
                                        std::shared_ptr<TParque_ModeloEmpirico> su_empirico) {
  calibrador_ = std::move(calibrador);
  // A null calibrator also empties its model slots, so no model is kept alive by a calibrator that
  // is gone.
  modelo_del_calibrador_ = calibrador_ ? std::move(su_modelo) : nullptr;
  modelo_empirico_ = calibrador_ ? std::move(su_empirico) : nullptr;
}

void TEstadoAplicacion::FijarModeloCombinado(std::shared_ptr<TParque_ModeloCombinado> combinado,
                                             std::shared_ptr<TParque_ModeloTeorico> su_modelo) {
  modelo_combinado_ = std::move(combinado);
  modelo_del_combinado_ = modelo_combinado_ ? std::move(su_modelo) : nullptr;
}

void TEstadoAplicacion::Cerrar() {
  LiberarModeloTeorico();
  LiberarModeloCombinado();
  LiberarCalibrador();
  conexion_.reset();
}

NReal TEstadoAplicacion::FactorSMECDe(std::int32_t nid_central) {
  // A given factor wins, so the connection is only required, and may raise, when none was given.
  return factor_smec_dado ? *factor_smec_dado : FactorSMEC(Conexion(), nid_central);
}

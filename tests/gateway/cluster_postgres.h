#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "cluster_postgres_base.h"

namespace prueba {

// One PostgreSQL cluster per test process, started on first use and stopped at the end.
class EntornoPostgres : public testing::Environment {
 public:
  static prueba::TClusterPostgres* Cluster(std::string& motivo) {
    if (!intentado_) {
      intentado_ = true;
      cluster_ = prueba::TClusterPostgres::Iniciar(motivo_);
    }
    motivo = motivo_;
    return cluster_.get();
  }
  // A fresh database of the cluster. Without one, `motivo` says why and `omitir` whether that is
  // PostgreSQL not being installed, which skips a test rather than failing it.
  struct TBaseNueva {
    std::string conexion;
    std::string motivo;
    bool omitir = false;
  };
  static TBaseNueva NuevaBase() {
    TBaseNueva b;
    prueba::TClusterPostgres* cluster = Cluster(b.motivo);
    if (cluster == nullptr) {
      b.omitir = b.motivo.rfind("PostgreSQL no está instalado", 0) == 0;
      return b;
    }
    b.conexion = cluster->NuevaBase();
    if (b.conexion.empty()) b.motivo = cluster->Registro();
    return b;
  }
  void TearDown() override { cluster_.reset(); }

 private:
  static inline bool intentado_ = false;
  static inline std::string motivo_;
  static inline std::unique_ptr<prueba::TClusterPostgres> cluster_;
};
inline testing::Environment* const entorno_postgres =
    testing::AddGlobalTestEnvironment(new EntornoPostgres);

}  // namespace prueba

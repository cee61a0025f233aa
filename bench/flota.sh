#!/usr/bin/env bash
# Fleet throughput on this machine: a gateway over SQLite with the demo farm and synthetic farms of
# different sizes, each farm's series, calibrator and combined model made once, then the same
# restriction jobs under mpirun with 1 and with 2 ranks (every job forced). Reports farm-years per
# hour and the share of the ranks' time spent outside the computation (start-up, hand-out, waiting,
# gathering), from the wall clock around mpirun and the computing seconds of the summary.
#
#   bash bench/flota.sh [FARMS] [DAYS]      (defaults: 6 farms, 30 days of series each)
#
# Everything lands in build/bench_flota (or VELTRA_BENCH_FLOTA); the gateway stops at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
granjas=${1:-6}
dias=${2:-30}
bin=${VELTRA_BIN:-build/release}
for p in app/modelado_ro app/modelado_ro_flota gateway/veltra_pasarela tools/veltra_generar_series; do
  [ -x "$bin/$p" ] || {
    echo "falta $bin/$p: cmake --build $bin --target modelado_ro modelado_ro_flota" \
      "veltra_pasarela veltra_generar_series" >&2
    exit 1
  }
done

dir=${VELTRA_BENCH_FLOTA:-$PWD/build/bench_flota}
rm -rf "$dir"
mkdir -p "$dir/raiz" "$dir/basura"

# Synthetic farms 101, 102, ... of 2, 6, 10, ... turbines of the demo model, in rows of five.
semilla="$dir/flota.sql"
cp gateway/sql/demo_parque.sql "$semilla"
for ((g = 1; g <= granjas; g++)); do
  nid=$((100 + g))
  n=$((4 * g - 2))
  echo "INSERT INTO centrales (nid, centralgeneradora, potencia_autorizada_mw, meteo_utm_zona," \
    "meteo_utm_huso, meteo_utm_xe, meteo_utm_yn, meteo_cota, factor_smec_scada) VALUES ($nid," \
    "'Sintetica $nid', $((2 * n)), 'H', 21, 600000, 6200000, 120, 1.0$g);" >>"$semilla"
  for ((m = 1; m <= n; m++)); do
    fila=$(((m - 1) / 5))
    col=$(((m - 1) % 5))
    echo "INSERT INTO molinos (nid, nid_curvaaero, nidcentral, nro, etha, zona_utm, huso_utm, xe," \
      "yn) VALUES ($((nid * 100 + m)), 1, $nid, $m, 1, 'H', 21, $((601000 + 560 * fila))," \
      "$((6200000 + 400 * col)));" >>"$semilla"
  done
done

log="$dir/pasarela.log"
"$bin/gateway/veltra_pasarela" --sqlite "$dir/parques.db" --crear-esquema --cargar "$semilla" \
  --puerto 0 >"$log" 2>&1 &
pasarela=$!
trap 'kill "$pasarela" 2>/dev/null; wait "$pasarela" 2>/dev/null || true' EXIT
for _ in $(seq 300); do
  grep -q "escuchando en" "$log" && break
  sleep 0.1
done
puerto=$(sed -n 's/.*escuchando en .*:\([0-9][0-9]*\).*/\1/p' "$log" | head -n 1)
[ -n "$puerto" ] || { cat "$log" >&2; exit 1; }
export VELTRA_PASARELA="localhost:$puerto" VELTRA_MODELADO_RO="$dir/raiz" VELTRA_BASURA="$dir/basura"
export OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1
export OMPI_MCA_btl=self,vader OMPI_MCA_oob_tcp_if_include=lo

centrales=(8)
for ((g = 1; g <= granjas; g++)); do centrales+=($((100 + g))); done
hasta=$(date -u -d "2015-01-01 + $((dias - 1)) days" +%F)
echo "central,comando,desde,hasta" >"$dir/trabajos.csv"
echo "+ preparando ${#centrales[@]} parques de $dias días" >&2
for c in "${centrales[@]}"; do
  ro=("$bin/app/modelado_ro")
  "${ro[@]}" bajar --central "$c" >/dev/null
  carpeta="$dir/raiz/c$c"
  "$bin/tools/veltra_generar_series" "$carpeta/c${c}_series10min.sas" \
    --pmt "$carpeta/c${c}_parque_mt.pmt" --semilla "$c" --muestras $((144 * dias)) --consignas \
    >/dev/null
  "${ro[@]}" calibrador --central "$c" >/dev/null
  "${ro[@]}" combinado --central "$c" >/dev/null
  echo "$c,restricciones,2015-01-01,$hasta" >>"$dir/trabajos.csv"
done

ahora() { date +%s.%N; }
resultados=()
for np in 1 2; do
  t0=$(ahora)
  # Unbound, so that each rank's threads take its share of the cores, as in a single-machine run.
  mpirun --oversubscribe --bind-to none -np "$np" "$bin/app/modelado_ro_flota" --trabajos "$dir/trabajos.csv" \
    --forzar --resumen "$dir/resumen_$np" >"$dir/flota_$np.log"
  t1=$(ahora)
  resultados+=("$np $t0 $t1")
done

python3 - "$dir" "${#centrales[@]}" "$dias" "${resultados[@]}" <<'EOF'
import json, sys
carpeta, n, dias = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
anios = n * dias / 365.0
print(f"{n} parques x {dias} días = {anios:.3f} parque-años por corrida")
print("rangos  pared[s]  dentro[s]  cálculo[s]  parque-años/h  fuera del cálculo")
for r in sys.argv[4:]:
    np_, t0, t1 = r.split()
    np_ = int(np_)
    pared = float(t1) - float(t0)
    j = json.load(open(f"{carpeta}/resumen_{np_}.json"))
    calc = j["tiempos"]["segundos_calculo"]
    dentro = j["tiempos"]["segundos_total"]
    fuera = 1 - calc / (np_ * pared)
    print(f"{np_:6d}  {pared:8.2f}  {dentro:9.2f}  {calc:10.2f}  {anios / pared * 3600:13.1f}  {fuera:17.1%}")
EOF

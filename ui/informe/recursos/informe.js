// Charts and table sorting of the restriction report. The data block holds everything; instants are
// milliseconds of a clock without zone and are always read back with the UTC calls.
(function () {
  'use strict';
  var datos = JSON.parse(document.getElementById('datos-informe').textContent);
  var graficos = {};

  // A palette a colour-blind reader can tell apart (Okabe and Ito), with dashes where lines meet.
  var colores = {
    medida: '#0072b2', consigna: '#000000', estimadas: ['#d55e00', '#009e73', '#cc79a7', '#e69f00'],
    scada: '#0072b2', smec: '#e69f00', teorica: '#0072b2', empirica: '#d55e00', combinada: '#000000',
    filtros: ['#56b4e9', '#bbbbbb', '#e69f00', '#009e73', '#cc79a7'], restriccion: 'rgba(213,94,0,0.12)',
    banda: '#888888'
  };

  function dos(n) { return (n < 10 ? '0' : '') + n; }
  function fecha(ms) {
    var d = new Date(ms);
    return d.getUTCFullYear() + '-' + dos(d.getUTCMonth() + 1) + '-' + dos(d.getUTCDate()) + ' ' +
      dos(d.getUTCHours()) + ':' + dos(d.getUTCMinutes());
  }
  function hora(ms) {
    var d = new Date(ms);
    return dos(d.getUTCDate()) + '/' + dos(d.getUTCMonth() + 1) + ' ' + dos(d.getUTCHours()) + ':' +
      dos(d.getUTCMinutes());
  }
  // Decimal point and no grouping, as in the table and the files.
  function num(x, dec) {
    if (x === null || x === undefined || !isFinite(x)) return '—';
    return Number(x).toFixed(dec);
  }
  function marca(v) { return String(Math.round(v * 1000) / 1000); }

  Chart.defaults.animation = false;
  Chart.defaults.font.family = 'system-ui, "DejaVu Sans", sans-serif';
  Chart.defaults.maintainAspectRatio = true;

  function ejeNumerico(titulo, extra) {
    var e = { type: 'linear', title: { display: true, text: titulo }, ticks: { callback: marca } };
    for (var k in extra) e[k] = extra[k];
    return e;
  }

  function crear(id, config) {
    var lienzo = document.getElementById(id);
    if (!lienzo) return null;
    if (graficos[id]) graficos[id].destroy();
    graficos[id] = new Chart(lienzo, config);
    return graficos[id];
  }

  function intentar(nombre, f) {
    try { f(); } catch (e) { window.erroresInforme.push(nombre + ': ' + (e && e.message ? e.message : e)); }
  }

  // ---- The period chart: measured power, set-point and estimates around one period. ----
  var sombraRestriccion = {
    id: 'sombraRestriccion',
    beforeDatasetsDraw: function (chart, args, opciones) {
      if (!opciones || opciones.inicio === undefined) return;
      var x = chart.scales.x, a = chart.chartArea;
      var x1 = Math.max(a.left, x.getPixelForValue(opciones.inicio));
      var x2 = Math.min(a.right, x.getPixelForValue(opciones.fin));
      if (x2 <= x1) return;
      var c = chart.ctx;
      c.save();
      c.fillStyle = colores.restriccion;
      c.fillRect(x1, a.top, x2 - x1, a.bottom - a.top);
      c.restore();
    }
  };

  // Ticks on whole steps of the clock: no more than about ten across the span.
  var pasosTiempo = [10, 20, 30, 60, 120, 180, 360, 720, 1440, 2880, 10080].map(function (m) { return m * 60000; });
  function pasoTiempo(ms) {
    for (var i = 0; i < pasosTiempo.length; ++i) if (ms / pasosTiempo[i] <= 10) return pasosTiempo[i];
    return pasosTiempo[pasosTiempo.length - 1];
  }

  function puntos(t0, dt, valores) {
    var r = new Array(valores.length);
    for (var i = 0; i < valores.length; ++i) r[i] = { x: t0 + i * dt, y: valores[i] };
    return r;
  }

  function dibujarPeriodo(n) {
    var p = datos.periodos[n - 1];
    if (!p) return;
    var series = [
      { label: 'Potencia medida [MW]', data: puntos(p.t0, p.dt, p.medida), borderColor: colores.medida,
        backgroundColor: colores.medida, borderWidth: 1.5, pointRadius: 0 },
      { label: 'Consigna [MW]', data: puntos(p.t0, p.dt, p.consigna), borderColor: colores.consigna,
        backgroundColor: colores.consigna, borderWidth: 1.5, borderDash: [6, 3], pointRadius: 0,
        stepped: 'before' }
    ];
    p.estimadas.forEach(function (s, k) {
      var c = colores.estimadas[k % colores.estimadas.length];
      series.push({ label: 'Potencia estimada, ' + s.nombre + ' [MW]', data: puntos(p.t0, p.dt, s.valores),
        borderColor: c, backgroundColor: c, borderWidth: 1.5, pointRadius: 0 });
    });
    crear('grafico-periodo', {
      type: 'line',
      data: { datasets: series },
      plugins: [sombraRestriccion],
      options: {
        aspectRatio: 2.4,
        parsing: false,
        spanGaps: false,
        interaction: { mode: 'index', intersect: false },
        scales: {
          x: ejeNumerico('Fecha y hora', { min: p.t0, max: p.t0 + (p.medida.length - 1) * p.dt,
            ticks: { callback: hora, maxRotation: 0, stepSize: pasoTiempo((p.medida.length - 1) * p.dt) } }),
          y: ejeNumerico('Potencia [MW]', { beginAtZero: true })
        },
        plugins: {
          sombraRestriccion: { inicio: p.inicio, fin: p.fin },
          title: { display: true, text: 'Período ' + p.n + ': ' + fecha(p.inicio) + ' a ' + fecha(p.fin) },
          tooltip: { callbacks: {
            title: function (e) { return e.length ? fecha(e[0].parsed.x) : ''; },
            label: function (e) {
              return e.dataset.label.replace(' [MW]', '') + ': ' + num(e.parsed.y, 3) + ' MW';
            } } },
          zoom: {
            zoom: { wheel: { enabled: true }, drag: { enabled: true }, mode: 'x' },
            pan: { enabled: true, mode: 'x', modifierKey: 'shift' }
          }
        }
      }
    });
  }

  // ---- Energy by month and by hour of the day. ----
  function barras(id, etiquetas, scada, smec, tituloX) {
    crear(id, {
      type: 'bar',
      data: { labels: etiquetas, datasets: [
        { label: 'Energía no suministrada SCADA [MWh]', data: scada, backgroundColor: colores.scada },
        { label: 'Energía no suministrada SMEC [MWh]', data: smec, backgroundColor: colores.smec }] },
      options: {
        aspectRatio: 2.6,
        scales: { x: { title: { display: true, text: tituloX } },
                  y: ejeNumerico('Energía [MWh]', { beginAtZero: true }) },
        plugins: { tooltip: { callbacks: { label: function (e) {
          return e.dataset.label.replace(' [MWh]', '') + ': ' + num(e.parsed.y, 3) + ' MWh';
        } } } }
      }
    });
  }

  // ---- Measured power curve of one sector against the three models. ----
  function dibujarCurva() {
    var c = datos.curva;
    var grupos = c.filtros.map(function () { return []; });
    for (var i = 0; i < c.mv.length; ++i) {
      if (c.mv[i] === null || c.mp[i] === null) continue;
      grupos[c.mf[i]].push({ x: c.mv[i], y: c.mp[i] });
    }
    var series = grupos.map(function (g, k) {
      return { type: 'scatter', label: 'Muestras: ' + c.filtros[k], data: g, pointRadius: 1.6,
        borderWidth: 0, backgroundColor: colores.filtros[k], order: 2 };
    });
    [['Curva del modelo teórico', c.teorica, colores.teorica, [8, 4]],
     ['Curva empírica del parque', c.empirica, colores.empirica, []],
     ['Curva del modelo combinado', c.combinada, colores.combinada, [2, 3]]].forEach(function (m) {
      var d = [];
      for (var i = 0; i < c.v.length; ++i) d.push({ x: c.v[i], y: m[1][i] });
      // No line across speeds where a curve has no value: a gap says there were no data.
      series.push({ type: 'line', label: m[0], data: d, borderColor: m[2], backgroundColor: m[2],
        borderWidth: 2.5, borderDash: m[3], pointRadius: 0, spanGaps: false, order: 1 });
    });
    crear('grafico-curva', {
      type: 'scatter',
      data: { datasets: series },
      options: {
        aspectRatio: 1.8,
        parsing: false,
        normalized: true,
        scales: { x: ejeNumerico('Velocidad del viento [m/s]', { min: 0 }),
                  y: ejeNumerico('Potencia del parque [MW]', { min: 0 }) },
        plugins: {
          title: { display: true, text: 'Sector de ' + num(c.desde, 1) + '° a ' + num(c.hasta, 1) +
                   '° (centro ' + num(c.direccion, 1) + '°)' },
          tooltip: { callbacks: { label: function (e) {
            return e.dataset.label + ': ' + num(e.parsed.x, 2) + ' m/s, ' + num(e.parsed.y, 3) + ' MW';
          } } },
          zoom: { zoom: { wheel: { enabled: true }, drag: { enabled: true }, mode: 'xy' },
                  pan: { enabled: true, mode: 'xy', modifierKey: 'shift' } }
        }
      }
    });
  }

  // ---- Farm map: the wind field as an image under the turbines. ----
  function colorVelocidad(t) {
    // Blue (slow, waked) through green and yellow to red (free wind).
    var pasos = [[49, 54, 149], [69, 117, 180], [116, 173, 209], [171, 217, 233], [254, 224, 144],
                 [253, 174, 97], [244, 109, 67], [215, 48, 39]];
    t = Math.max(0, Math.min(1, t)) * (pasos.length - 1);
    var i = Math.min(pasos.length - 2, Math.floor(t)), f = t - i;
    return [0, 1, 2].map(function (k) { return Math.round(pasos[i][k] + f * (pasos[i + 1][k] - pasos[i][k])); });
  }

  function dibujarMapa() {
    var m = datos.mapa;
    var vmin = Infinity, vmax = -Infinity;
    m.campo.forEach(function (v) { if (v !== null) { vmin = Math.min(vmin, v); vmax = Math.max(vmax, v); } });
    if (!(vmax > vmin)) { vmin = 0; vmax = Math.max(1, vmax); }
    var imagen = document.createElement('canvas');
    imagen.width = m.nx; imagen.height = m.ny;
    var ic = imagen.getContext('2d'), px = ic.createImageData(m.nx, m.ny);
    for (var j = 0; j < m.ny; ++j) {
      for (var i = 0; i < m.nx; ++i) {
        var v = m.campo[j * m.nx + i], o = ((m.ny - 1 - j) * m.nx + i) * 4;
        if (v === null) { px.data[o + 3] = 0; continue; }
        var c = colorVelocidad((v - vmin) / (vmax - vmin));
        px.data[o] = c[0]; px.data[o + 1] = c[1]; px.data[o + 2] = c[2]; px.data[o + 3] = 255;
      }
    }
    ic.putImageData(px, 0, 0);
    var x1 = m.x0 + m.nx * m.dx, y1 = m.y0 + m.ny * m.dy;
    function campoEn(x, y) {
      var i = Math.floor((x - m.x0) / m.dx), j = Math.floor((y - m.y0) / m.dy);
      if (i < 0 || j < 0 || i >= m.nx || j >= m.ny) return null;
      return m.campo[j * m.nx + i];
    }
    var fondo = {
      id: 'campoViento',
      beforeDatasetsDraw: function (chart) {
        var sx = chart.scales.x, sy = chart.scales.y, a = chart.chartArea, c = chart.ctx;
        c.save();
        c.beginPath(); c.rect(a.left, a.top, a.right - a.left, a.bottom - a.top); c.clip();
        c.imageSmoothingEnabled = true;
        var l = sx.getPixelForValue(m.x0), r = sx.getPixelForValue(x1);
        var t = sy.getPixelForValue(y1), b = sy.getPixelForValue(m.y0);
        c.drawImage(imagen, l, t, r - l, b - t);
        c.restore();
      },
      afterDatasetsDraw: function (chart) {
        var c = chart.ctx, meta = chart.getDatasetMeta(0);
        c.save();
        c.font = 'bold 12px system-ui, sans-serif';
        c.textBaseline = 'bottom';
        c.lineWidth = 3;
        c.strokeStyle = '#fff';
        c.fillStyle = '#000';
        // A white outline keeps the numbers readable over the slow (dark) wakes.
        function rotulo(texto, x, y) { c.strokeText(texto, x, y); c.fillText(texto, x, y); }
        meta.data.forEach(function (e, k) { rotulo(String(m.molinos[k][0]), e.x + 4, e.y - 3); });
        var s = chart.getDatasetMeta(1).data[0];
        if (s) rotulo('(A)', s.x + 4, s.y - 3);
        c.restore();
      }
    };
    // Square metres on screen: the window is widened along the short side.
    var ancho = x1 - m.x0, alto = y1 - m.y0, razon = Math.max(1, Math.min(2.2, ancho / alto));
    var cx = (m.x0 + x1) / 2, cy = (m.y0 + y1) / 2;
    if (ancho / alto < razon) ancho = alto * razon; else alto = ancho / razon;
    // Axis ends on whole hundreds of metres.
    var x0 = Math.floor((cx - ancho / 2) / 100) * 100, y0 = Math.floor((cy - alto / 2) / 100) * 100;
    var xf = Math.ceil((cx + ancho / 2) / 100) * 100, yf = Math.ceil((cy + alto / 2) / 100) * 100;
    crear('grafico-mapa', {
      type: 'scatter',
      data: { datasets: [
        { label: 'Aerogeneradores', data: m.molinos.map(function (t) { return { x: t[1], y: t[2] }; }),
          pointRadius: 4, pointStyle: 'triangle', backgroundColor: '#000', borderColor: '#fff', borderWidth: 1 },
        { label: 'Estación meteorológica', data: [{ x: 0, y: 0 }], pointRadius: 5, pointStyle: 'rectRot',
          backgroundColor: '#fff', borderColor: '#000', borderWidth: 1.5 }] },
      plugins: [fondo],
      options: {
        aspectRatio: razon,
        parsing: false,
        scales: { x: ejeNumerico('Este de la estación [m]', { min: x0, max: xf }),
                  y: ejeNumerico('Norte de la estación [m]', { min: y0, max: yf }) },
        plugins: {
          title: { display: true, text: 'Viento de ' + num(m.direccion, 1) + '° a ' + num(m.velocidad, 2) +
                   ' m/s; escala de ' + num(vmin, 2) + ' m/s (azul) a ' + num(vmax, 2) + ' m/s (rojo)' },
          tooltip: { callbacks: { label: function (e) {
            var nombre = e.datasetIndex === 0 ? 'Aerogenerador ' + m.molinos[e.dataIndex][0] : 'Estación';
            return nombre + ': ' + num(e.parsed.x, 0) + ' m, ' + num(e.parsed.y, 0) + ' m; viento ' +
              num(campoEn(e.parsed.x, e.parsed.y), 2) + ' m/s';
          } } },
          zoom: { zoom: { wheel: { enabled: true }, drag: { enabled: true }, mode: 'xy' },
                  pan: { enabled: true, mode: 'xy', modifierKey: 'shift' } }
        },
        onHover: function (ev, elementos, chart) {
          var lectura = document.getElementById('lectura-mapa');
          if (!lectura || !ev.x) return;
          var x = chart.scales.x.getValueForPixel(ev.x), y = chart.scales.y.getValueForPixel(ev.y);
          lectura.textContent = 'Punto (' + num(x, 0) + ' m, ' + num(y, 0) + ' m): viento ' +
            num(campoEn(x, y), 2) + ' m/s';
        }
      }
    });
    var lienzo = document.getElementById('grafico-mapa');
    var lectura = document.createElement('p');
    lectura.id = 'lectura-mapa';
    lectura.className = 'nota';
    lectura.textContent = 'Pase el cursor sobre el mapa para leer la velocidad del viento.';
    lienzo.parentNode.parentNode.appendChild(lectura);
  }

  // ---- Back-test: error by period and the band against what the farm gave. ----
  function dibujarBacktest() {
    var b = datos.backtest, etiquetas = b.map(function (p) { return fecha(p.inicio); });
    crear('grafico-backtest-error', {
      type: 'bar',
      data: { labels: etiquetas, datasets: [{ label: 'Error (estimada − real) [MWh]',
        data: b.map(function (p) { return p.estimada - p.real; }), backgroundColor: colores.scada }] },
      options: { aspectRatio: 2.6, scales: { y: ejeNumerico('Error [MWh]', {}) },
        plugins: { tooltip: { callbacks: { label: function (e) { return 'Error: ' + num(e.parsed.y, 3) + ' MWh'; } } } } }
    });
    function serie(nombre, clave, color, extra) {
      var s = { label: nombre, data: b.map(function (p) { return p[clave] === undefined ? null : p[clave]; }),
        borderColor: color, backgroundColor: color, pointRadius: 2 };
      for (var k in extra) s[k] = extra[k];
      return s;
    }
    var dentro = b.filter(function (p) { return p.p10 !== undefined && p.real >= Math.min(p.p10, p.p90) &&
      p.real <= Math.max(p.p10, p.p90); }).length;
    var con = b.filter(function (p) { return p.p10 !== undefined; }).length;
    crear('grafico-backtest-bandas', {
      type: 'line',
      data: { labels: etiquetas, datasets: [
        serie('P10 [MWh]', 'p10', colores.banda, { borderDash: [4, 3] }),
        serie('P50 [MWh]', 'p50', colores.smec, {}),
        serie('P90 [MWh]', 'p90', colores.banda, { borderDash: [4, 3] }),
        serie('Real [MWh]', 'real', colores.scada, { showLine: false, pointRadius: 4 })] },
      options: { aspectRatio: 2.6, scales: { y: ejeNumerico('Energía [MWh]', { beginAtZero: true }) },
        plugins: {
          title: { display: true, text: 'Cobertura de la banda: ' + dentro + ' de ' + con + ' períodos' },
          tooltip: { callbacks: { label: function (e) {
            return e.dataset.label.replace(' [MWh]', '') + ': ' + num(e.parsed.y, 3) + ' MWh';
          } } } } }
    });
  }

  // ---- Sorting of the tables marked as sortable. ----
  function ordenable(tabla) {
    var ths = tabla.tHead.rows[0].cells;
    Array.prototype.forEach.call(ths, function (th, col) {
      th.addEventListener('click', function () {
        var asc = th.getAttribute('aria-sort') !== 'ascending';
        Array.prototype.forEach.call(ths, function (o) { o.removeAttribute('aria-sort'); });
        th.setAttribute('aria-sort', asc ? 'ascending' : 'descending');
        var numerico = th.getAttribute('data-tipo') === 'num';
        var filas = Array.prototype.slice.call(tabla.tBodies[0].rows);
        filas.sort(function (a, b) {
          var x = a.cells[col].getAttribute('data-v'), y = b.cells[col].getAttribute('data-v');
          var r = numerico ? (parseFloat(x) || 0) - (parseFloat(y) || 0) : (x < y ? -1 : x > y ? 1 : 0);
          return asc ? r : -r;
        });
        filas.forEach(function (f) { tabla.tBodies[0].appendChild(f); });
      });
    });
  }

  Array.prototype.forEach.call(document.querySelectorAll('table.ordenable'), ordenable);

  var selector = document.getElementById('selector-periodo');
  if (selector) {
    selector.addEventListener('change', function () { intentar('periodo', function () { dibujarPeriodo(+selector.value); }); });
    document.getElementById('deshacer-zoom').addEventListener('click', function () {
      if (graficos['grafico-periodo']) graficos['grafico-periodo'].resetZoom();
    });
    Array.prototype.forEach.call(document.querySelectorAll('#tabla-periodos tbody tr'), function (fila) {
      fila.addEventListener('click', function () {
        selector.value = fila.getAttribute('data-periodo');
        intentar('periodo', function () { dibujarPeriodo(+selector.value); });
        document.getElementById('grafico-periodo').scrollIntoView({ behavior: 'smooth', block: 'center' });
      });
    });
    intentar('periodo', function () { dibujarPeriodo(1); });
  }
  intentar('meses', function () {
    barras('grafico-meses', datos.meses.map(function (m) { return m.mes; }),
      datos.meses.map(function (m) { return m.scada; }), datos.meses.map(function (m) { return m.smec; }), 'Mes');
  });
  intentar('horas', function () {
    var h = []; for (var i = 0; i < 24; ++i) h.push(dos(i) + ' h');
    barras('grafico-horas', h, datos.horas.scada, datos.horas.smec, 'Hora del día (inicio de la hora)');
  });
  if (datos.curva) intentar('curva', dibujarCurva);
  if (datos.mapa) intentar('mapa', dibujarMapa);
  if (datos.backtest) intentar('contraste', dibujarBacktest);

  // A printed page is narrower than the screen: the charts take its width before printing.
  window.addEventListener('beforeprint', function () {
    Object.keys(graficos).forEach(function (id) { graficos[id].resize(); });
  });

  // What was drawn, for whoever checks the page without looking at it.
  var informe = { errores: window.erroresInforme, graficos: [] };
  datos.esperados.forEach(function (g) {
    var c = graficos[g.id];
    informe.graficos.push({ id: g.id, esperadas: g.series, series: c ? c.data.datasets.length : 0,
      dibujado: !!(c && c.chartArea && c.chartArea.right > c.chartArea.left) });
  });
  var v = document.createElement('pre');
  v.id = 'verificacion-graficos';
  v.hidden = true;
  v.textContent = JSON.stringify(informe);
  document.body.appendChild(v);
})();

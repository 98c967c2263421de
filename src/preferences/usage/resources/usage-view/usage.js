// The usage page: asks the program for the usage report through the web channel object
// "pvlUsage", draws one line per series on the canvas and lists the most used triggers.
'use strict';

var COLORS = ['#e6194b', '#3cb44b', '#4363d8', '#f58231', '#911eb4', '#46a0a0', '#f032e6', '#808000', '#9a6324', '#000075'];

var usage = null;
window.usageReport = null;

function text(s) { return document.createTextNode(s === undefined || s === null ? '' : String(s)); }

function drawChart(report) {
  var canvas = document.getElementById('chart');
  var ctx = canvas.getContext('2d');
  var w = canvas.width, h = canvas.height, left = 44, bottom = 26, top = 10, right = 12;
  ctx.clearRect(0, 0, w, h);
  var dates = report.dates || [];
  var series = report.chartData || [];
  var max = 1;
  series.forEach(function (s) { s.y.forEach(function (v) { if (v > max) max = v; }); });
  ctx.strokeStyle = '#999';
  ctx.lineWidth = 1;
  ctx.beginPath();
  ctx.moveTo(left, top);
  ctx.lineTo(left, h - bottom);
  ctx.lineTo(w - right, h - bottom);
  ctx.stroke();
  ctx.fillStyle = '#555';
  ctx.font = '11px sans-serif';
  ctx.fillText(String(max), 4, top + 10);
  ctx.fillText('0', 4, h - bottom);
  var stepX = dates.length > 1 ? (w - left - right) / (dates.length - 1) : 0;
  // As many date labels as fit side by side with a gap, at most ten.
  var widest = 0;
  dates.forEach(function (d) { widest = Math.max(widest, ctx.measureText(String(d)).width); });
  var fitting = Math.max(1, Math.floor((w - left - right) / (widest + 12)));
  var labelEvery = Math.max(1, Math.ceil(dates.length / Math.min(10, fitting)));
  // Each date label centred under its point, moved in where it would run past the
  // canvas's edge (the last one would be cut otherwise).
  dates.forEach(function (d, i) {
    if (i % labelEvery !== 0) return;
    var label = String(d);
    var width = ctx.measureText(label).width;
    var x = Math.min(Math.max(left + i * stepX - width / 2, 0), w - width);
    ctx.fillText(label, x, h - 8);
  });
  var legend = document.getElementById('legend');
  while (legend.firstChild) legend.removeChild(legend.firstChild);
  series.forEach(function (s, n) {
    var color = COLORS[n % COLORS.length];
    ctx.strokeStyle = color;
    ctx.lineWidth = 3;
    ctx.beginPath();
    s.y.forEach(function (v, i) {
      var x = left + i * stepX;
      var y = h - bottom - (v / max) * (h - bottom - top);
      if (i === 0) ctx.moveTo(x, y); else ctx.lineTo(x, y);
    });
    ctx.stroke();
    var item = document.createElement('li');
    var swatch = document.createElement('span');
    swatch.style.background = color;
    item.appendChild(swatch);
    item.appendChild(text(s.name));
    legend.appendChild(item);
  });
}

function listMostUsed(report) {
  var body = document.querySelector('#mostUsed tbody');
  while (body.firstChild) body.removeChild(body.firstChild);
  (report.mostUsed || []).forEach(function (e) {
    var row = document.createElement('tr');
    [e.count, e.device, e.gestureName, e.actionName].forEach(function (v) {
      var cell = document.createElement('td');
      cell.appendChild(text(v));
      row.appendChild(cell);
    });
    body.appendChild(row);
  });
}

function show(report) {
  window.usageReport = report;
  document.getElementById('logging').checked = !!report.loggingEnabled;
  document.getElementById('total').textContent = 'Total: ' + (report.total || 0);
  drawChart(report);
  listMostUsed(report);
  document.title = 'Usage loaded';
}

function refresh() {
  if (usage) usage.getUsageData({}, show);
}

document.addEventListener('DOMContentLoaded', function () {
  new QWebChannel(qt.webChannelTransport, function (channel) {
    usage = channel.objects.pvlUsage;
    document.getElementById('logging').addEventListener('change', function (ev) {
      usage.setUsageLoggingEnabled({ enabled: ev.target.checked }, function () {});
    });
    document.getElementById('clear').addEventListener('click', function () {
      usage.clearUsageData({}, refresh);
    });
    refresh();
  });
});

// The trainer's page: the cohort the trainer sees, one row a learner and
// course, sortable and filtered by group and course, and charts of how far
// the learners came and of each result's values, drawn as SVG.
'use strict';

const svgNs = 'http://www.w3.org/2000/svg';

function element(name, attributes = {}, text = '') {
  const e = document.createElement(name);
  for (const [k, v] of Object.entries(attributes)) e.setAttribute(k, v);
  if (text) e.textContent = text;
  return e;
}

function svg(name, attributes = {}, text = '') {
  const e = document.createElementNS(svgNs, name);
  for (const [k, v] of Object.entries(attributes)) e.setAttribute(k, v);
  if (text) e.textContent = text;
  return e;
}

function when(seconds) {
  if (!seconds) return '';
  return new Date(seconds * 1000).toLocaleString([], { dateStyle: 'short', timeStyle: 'short' });
}

function duration(seconds) {
  if (!seconds) return '0 min';
  const minutes = Math.round(seconds / 60);
  return minutes < 60 ? `${minutes} min` : `${Math.floor(minutes / 60)} h ${minutes % 60} min`;
}

// One row a learner and course (a learner who has opened no course: one row).
function rowsOf(info) {
  const rows = [];
  const titles = new Map(info.courses.map((c) => [c.name, c.title]));
  for (const learner of info.learners) {
    const group = learner.groups.join(', ');
    if (!learner.courses.length) {
      rows.push({ learner: learner.name, group, course: '', progress: -1, step: 'Not begun', stepNumber: 0,
        started: 0, last_seen: 0, seconds: 0, finished: false, results: [], report: false });
      continue;
    }
    for (const p of learner.courses) {
      const progress = p.finished ? 100 : p.steps ? Math.round(Math.max(0, p.step_number - 1) * 100 / p.steps) : 0;
      rows.push({ learner: learner.name, group, course: titles.get(p.course) || p.course_title, courseName: p.course,
        progress, step: p.step_title, stepNumber: p.step_number, steps: p.steps, started: p.started,
        last_seen: p.updated, seconds: p.seconds, finished: p.finished, results: p.named_results, report: p.report,
        problem: p.problem || '' });
    }
  }
  return rows;
}

function drawTable(rows, sort) {
  const body = document.querySelector('#learners tbody');
  body.replaceChildren();
  const sorted = [...rows].sort((a, b) => {
    const x = a[sort.key], y = b[sort.key];
    const order = typeof x === 'string' ? x.localeCompare(y) : (x > y) - (x < y);
    return sort.up ? order : -order;
  });
  for (const r of sorted) {
    const tr = element('tr');
    const cell = (text) => { const td = element('td', {}, text); tr.append(td); return td; };
    const who = element('th', { scope: 'row' });
    if (r.courseName) {
      who.append(element('a', {
        href: `/trainer/learner?name=${encodeURIComponent(r.learner)}&course=${encodeURIComponent(r.courseName)}`,
      }, r.learner));
    } else {
      who.textContent = r.learner;
    }
    tr.append(who);
    cell(r.group);
    cell(r.course);
    const bar = cell('');
    if (r.progress >= 0) {
      bar.append(element('progress', { max: '100', value: String(r.progress),
        'aria-label': `${r.learner}: ${r.progress} percent` }), ` ${r.progress}%`);
    }
    // A course that stopped without ending says why, as its learner was told.
    cell((r.stepNumber && r.steps && !r.finished ? `${r.step} (${r.stepNumber} of ${r.steps})` : r.step) +
      (r.problem ? ` (${r.problem})` : ''));
    cell(when(r.started));
    cell(when(r.last_seen));
    cell(r.course ? duration(r.seconds) : '');
    cell(r.course ? (r.finished ? 'yes' : 'no') : '');
    const results = cell('');
    if (r.results.length) {
      const list = element('ul', { class: 'results' });
      for (const result of r.results) list.append(element('li', {}, `${result.label}: ${result.value}`));
      results.append(list);
    }
    const report = cell('');
    if (r.report) {
      report.append(element('a', {
        href: `/report?course=${encodeURIComponent(r.courseName)}&learner=${encodeURIComponent(r.learner)}`,
      }, 'PDF'));
    }
    body.append(tr);
  }
}

// A bar chart: one labelled bar a value, the count at its end.
function barChart(title, bars) {
  const figure = element('figure', { class: 'chart' });
  figure.append(element('figcaption', {}, title));
  const rowHeight = 22, labelWidth = 220, barWidth = 240, width = labelWidth + barWidth + 40;
  const most = Math.max(1, ...bars.map((b) => b.count));
  const picture = svg('svg', { viewBox: `0 0 ${width} ${bars.length * rowHeight + 4}`, role: 'img',
    'aria-label': `${title}: ${bars.map((b) => `${b.label} ${b.count}`).join(', ')}` });
  bars.forEach((b, i) => {
    const y = i * rowHeight + 2;
    picture.append(svg('text', { x: labelWidth - 6, y: y + 15, 'text-anchor': 'end', class: 'chart-label' },
      b.label.length > 32 ? `${b.label.slice(0, 31)}\u2026` : b.label));
    const length = Math.round((b.count / most) * barWidth);
    picture.append(svg('rect', { x: labelWidth, y: y + 3, width: Math.max(length, 1), height: rowHeight - 6, class: 'chart-bar' }));
    picture.append(svg('text', { x: labelWidth + length + 6, y: y + 15, class: 'chart-label' }, String(b.count)));
  });
  figure.append(picture);
  return figure;
}

function drawCharts(info, rows) {
  const list = document.getElementById('chart-list');
  list.replaceChildren();
  const wanted = document.getElementById('course').value;
  for (const course of info.courses) {
    if (wanted && course.name !== wanted) continue;
    const mine = rows.filter((r) => r.courseName === course.name);
    if (!mine.length) continue;
    // How many learners reached each step (a finished learner reached all).
    const reached = course.steps.map((title, i) => ({
      label: `${i + 1}. ${title}`,
      count: mine.filter((r) => r.finished || r.stepNumber >= i + 1).length,
    }));
    list.append(barChart(`${course.title}: learners who reached each step`, reached));
    const values = new Map();
    for (const r of mine) {
      for (const result of r.results) {
        if (!values.has(result.label)) values.set(result.label, new Map());
        const counts = values.get(result.label);
        counts.set(result.value, (counts.get(result.value) || 0) + 1);
      }
    }
    for (const [label, counts] of values) {
      list.append(barChart(`${course.title}: ${label}`,
        [...counts].map(([value, count]) => ({ label: value, count }))));
    }
  }
}

async function trainerPage() {
  const group = document.getElementById('group');
  const course = document.getElementById('course');
  const sort = { key: 'learner', up: true };
  let rows = [];
  let info = null;
  const load = async () => {
    const query = new URLSearchParams();
    if (group.value) query.set('group', group.value);
    if (course.value) query.set('course', course.value);
    const suffix = query.toString() ? `?${query}` : '';
    info = await (await fetch(`/api/trainer${suffix}`)).json();
    document.getElementById('export').href = `/trainer/export.csv${suffix}`;
    if (group.options.length === 1) {
      for (const g of info.groups) group.append(element('option', { value: g }, g));
      for (const c of info.courses) course.append(element('option', { value: c.name }, c.title));
    }
    rows = rowsOf(info);
    const learners = new Set(rows.map((r) => r.learner)).size;
    const finished = rows.filter((r) => r.finished).length;
    document.getElementById('summary').textContent =
      `${learners} ${learners === 1 ? 'learner' : 'learners'}, ${finished} finished`;
    drawTable(rows, sort);
    drawCharts(info, rows);
  };
  group.addEventListener('change', load);
  course.addEventListener('change', load);
  document.getElementById('filters').addEventListener('submit', (e) => e.preventDefault());
  for (const th of document.querySelectorAll('#learners th[data-sort]')) {
    th.querySelector('button').addEventListener('click', () => {
      sort.up = sort.key === th.dataset.sort ? !sort.up : true;
      sort.key = th.dataset.sort;
      for (const other of document.querySelectorAll('#learners th[data-sort]')) other.removeAttribute('aria-sort');
      th.setAttribute('aria-sort', sort.up ? 'ascending' : 'descending');
      drawTable(rows, sort);
    });
  }
  await load();
}

// One learner's course: the place, the results and the answers in words,
// the report, the course's fault, a damaged place with the form that brings
// back the last good one, and the form that lets them start again (each
// asked twice).
async function learnerPage() {
  const query = new URLSearchParams(location.search);
  const reply = await fetch(`/api/trainer/learner?${query}`);
  const heading = document.getElementById('heading');
  if (!reply.ok) { heading.textContent = 'No such learner or course among yours'; return; }
  const info = await reply.json();
  heading.textContent = `${info.name}: ${info.course_title}`;
  document.getElementById('details').hidden = false;
  const place = document.getElementById('place');
  const fact = (name, value) => place.append(element('dt', {}, name), element('dd', {}, value));
  fact('Groups', info.groups.join(', ') || 'none');
  fact('Step reached', info.finished ? 'Finished' :
    info.step_number ? `${info.step_title} (${info.step_number} of ${info.steps})` : info.step_title);
  fact('Started', when(info.started));
  fact('Last seen', when(info.updated));
  fact('Time spent', duration(info.seconds));
  const list = (id, items, empty) => {
    const ul = document.getElementById(id);
    for (const text of items) ul.append(element('li', {}, text));
    if (!items.length) ul.append(element('li', {}, empty));
  };
  list('results', info.named_results.map((r) => `${r.label}: ${r.value}`), 'none yet');
  list('answers', info.answers.map((a) => a.text.trim()), 'none yet');
  if (info.fault) {
    const fault = document.getElementById('fault');
    fault.textContent = `The course stopped with a fault: ${info.fault}`;
    fault.hidden = false;
  }
  if (info.damage) {
    const damage = document.getElementById('damage');
    damage.textContent = info.damage;
    damage.hidden = false;
  }
  if (info.recoverable) {
    document.getElementById('recover-name').value = info.name;
    document.getElementById('recover-course').value = info.course;
    document.getElementById('recover-form').hidden = false;
    const asked = document.getElementById('recover-confirm');
    document.getElementById('recover').addEventListener('click', () => {
      asked.hidden = false;
      asked.querySelector('button[type=submit]').focus();
    });
    document.getElementById('recover-cancel').addEventListener('click', () => { asked.hidden = true; });
  }
  if (info.report) {
    document.getElementById('report-link').href =
      `/report?course=${encodeURIComponent(info.course)}&learner=${encodeURIComponent(info.name)}`;
    document.getElementById('report').hidden = false;
  }
  document.getElementById('again-name').value = info.name;
  document.getElementById('again-course').value = info.course;
  const confirm = document.getElementById('confirm');
  document.getElementById('again').addEventListener('click', () => {
    confirm.hidden = false;
    confirm.querySelector('button[type=submit]').focus();
  });
  document.getElementById('cancel').addEventListener('click', () => { confirm.hidden = true; });
}

if (document.body.classList.contains('trainer')) trainerPage();
if (document.body.classList.contains('trainer-learner')) learnerPage();

// picalc-compare --html, made by the site's own picalc-compare.wasm under
// Node, for the page test to open in every engine: the records in results/,
// a record of two programs alternated, two setups of four records each,
// two records whose names and header values are hostile markup, and the
// history of a machine with a hostile name that got 10 % slower when its
// kernel changed.
import { readdir, readFile } from "node:fs/promises";
import { toolInNode } from "./tool_node.mjs";

const repository = new URL("../../", import.meta.url);
const data = new URL("../data/", import.meta.url);

// What a hostile record carries: it must show as text, and never run.
export const hostile = '<img src=x onerror="window.ran=1"><script>window.ran=2</script>';

async function resultsFiles() {
  const folder = new URL("results/", repository);
  const names = (await readdir(folder)).filter((name) => name.endsWith(".txt")).sort();
  return Object.fromEntries(await Promise.all(names.map(async (name) => [name, await readFile(new URL(name, folder), "utf8")])));
}

// Name to the report's HTML; a report picalc-compare refuses fails the test.
export async function htmlReports() {
  const run = await readFile(new URL("run_130.txt", data), "utf8");
  const timed = (header, seconds) => `${header}\n${run.replace("<seconds>", seconds)}`;
  const setups = {};
  for (const k of [1, 2, 3, 4]) {
    setups[`old${k}.txt`] = timed("CPU: test processor\nBuild: old build", `2.0${k}0000`);
    setups[`new${k}.txt`] = timed("CPU: test processor\nBuild: new build", `1.8${k}0000`);
  }
  const hostileFiles = {
    "a.txt": timed(`CPU: ${hostile}\nBuild: gcc`, "2.000000"),
    "b.txt": timed(`CPU: test processor\nBuild: ${hostile}`, "1.900000"),
  };
  const history = {};
  for (let k = 1; k <= 12; k++) {
    const kernel = k <= 6 ? "6.18" : "6.19";
    const header = `CPU: test processor\nSystem: Debian, Linux ${kernel}, x86_64\nBuild: gcc\nMachine: ${hostile}\n` +
      `Started: 2026-10-${String(k).padStart(2, "0")}T09:00:00Z`;
    history[`week${String(k).padStart(2, "0")}.txt`] = timed(header, ((k <= 6 ? 2.0 : 2.2) * (1 + (k % 3) * 0.004)).toFixed(6));
  }
  const inputs = {
    results: [await resultsFiles()],
    versus: [{ "versus.txt": await readFile(new URL("fuzz/compare_corpus/versus_record.txt", repository), "utf8") }],
    setups: [setups],
    hostile: [hostileFiles, ["--setup", hostile, "a.txt", "--setup", "", "b.txt"]],
    history: [history, ["--history", ...Object.keys(history)]],
  };
  const reports = {};
  for (const [name, [files, args = Object.keys(files)]] of Object.entries(inputs)) {
    const { status, out, err } = await toolInNode("picalc-compare", ["--html", ...args], files);
    // --history's status 3 says it found a change, as this one must.
    if (status !== (name === "history" ? 3 : 0)) throw new Error(`picalc-compare --html, ${name}: status ${status}: ${err}`);
    reports[name] = out;
  }
  return reports;
}

// What is wrong with the report open in the page: an SVG without its title
// or with an empty box, a box wider than the screen, a script or image that
// could run, or a hostile text that is not shown as text.
export const reportFaults = (hostileText) => {
  const faults = [];
  const svgs = [...document.querySelectorAll("svg")];
  if (svgs.length === 0) faults.push("no picture");
  svgs.forEach((svg, i) => {
    const box = svg.getBoundingClientRect();
    if (svg.firstElementChild?.tagName.toLowerCase() !== "title" || svg.firstElementChild.textContent.trim() === "") {
      faults.push(`picture ${i + 1} has no title first`);
    }
    if (!(box.width > 0 && box.height > 0)) faults.push(`picture ${i + 1} has an empty box`);
    if (svg.querySelectorAll("circle, rect, path, line, polyline, polygon").length === 0) {
      faults.push(`picture ${i + 1} draws nothing`);
    }
  });
  const overflow = document.documentElement.scrollWidth - innerWidth;
  if (overflow > 0) faults.push(`the report is ${overflow} px wider than the screen`);
  if (document.scripts.length > 0 || document.images.length > 0) faults.push("a script or an image in the report");
  if (window.ran !== undefined) faults.push(`a script ran (${window.ran})`);
  if (hostileText && !document.body.textContent.includes(hostileText)) faults.push("the hostile text is not shown as text");
  return faults;
};

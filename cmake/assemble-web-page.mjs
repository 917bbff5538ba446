// Puts everything the page needs into one file: its template with the
// styles, the guide, the loader, and the scripts, the program's script and
// the program gzipped,
// under a Content-Security-Policy that lets only the loader run.
// node assemble-web-page.mjs PAGE_DIR XTERM_DIR PROGRAM_JS PROGRAM_WASM GUIDE VERSION OUTPUT
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import {pathToFileURL} from 'node:url';
import zlib from 'node:zlib';

const read = file => fs.readFileSync(file, 'utf8');
const gzipped = bytes => zlib.gzipSync(bytes, {level: 9}).toString('base64');

// The terminal's module file, made a classic script that defines Terminal.
// The page's figures are measured beside a bare page that runs this same
// script.
export function terminalScript(xtermDir) {
  const module = read(path.join(xtermDir, 'lib/xterm.mjs'))
    .replace(/^\/\/# sourceMappingURL=.*$/m, '');
  const exported = /export\s*\{\s*([\w$]+)\s+as\s+Terminal\s*\};?/;
  if (!exported.test(module)) throw new Error('xterm.mjs no longer exports Terminal as expected');
  return '(() => {\n' + module.replace(exported, 'globalThis.Terminal = $1;') + '\n})();\n';
}

// Inlined text must not close the element that holds it.
export const inlineStyle = text => text.replaceAll('</style', '<\\/style');
export const inlineScript = text => text.replaceAll('</script', '<\\/script');
const escapeHtml = text => text.replaceAll('&', '&amp;').replaceAll('<', '&lt;')
  .replaceAll('>', '&gt;');

function assemble(pageDir, xtermDir, programScript, programWasm, guidePath, version, output) {
  // One script, in the order each part needs the ones before it; the
  // program's script apart, as the loader also hands it to a worker.
  const scripts = ["'use strict';\n", terminalScript(xtermDir),
                   ...['terminal.js', 'key_row.js', 'files.js', 'program.js']
                     .map(name => read(path.join(pageDir, name)))].join('\n;\n');
  const loader = inlineScript(read(path.join(pageDir, 'loader.js')));
  const loaderHash = crypto.createHash('sha256').update(loader, 'utf8').digest('base64');
  // The terminal writes its own style elements, so styles cannot go by hash.
  const policy = ["default-src 'none'",
                  `script-src 'sha256-${loaderHash}' 'strict-dynamic' 'wasm-unsafe-eval'`,
                  "style-src 'unsafe-inline'", "img-src blob: data:", "base-uri 'none'",
                  "form-action 'none'", "object-src 'none'"].join('; ');

  const values = {
    csp: policy,
    version,
    xterm_style: inlineStyle(read(path.join(xtermDir, 'css/xterm.css'))),
    page_style: inlineStyle(read(path.join(pageDir, 'page.css'))),
    guide: escapeHtml(read(guidePath)),
    scripts_data: gzipped(Buffer.from(scripts, 'utf8')),
    program_script_data: gzipped(fs.readFileSync(programScript)),
    program_data: gzipped(fs.readFileSync(programWasm)),
    loader_script: loader,
  };
  const page = read(path.join(pageDir, 'index.html')).replace(/@(\w+)@/g, (marker, name) => {
    if (!(name in values)) throw new Error(`index.html names no value ${marker}`);
    return values[name];
  });
  fs.writeFileSync(output, page);
}

if (process.argv[1] && import.meta.url === pathToFileURL(process.argv[1]).href) {
  assemble(...process.argv.slice(2));
}

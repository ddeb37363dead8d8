// Reads a dependency file as compilers write it with -MMD: "target: first \
//  second", spaces in a path escaped with a backslash, long lists continued on the next line.
export function dependenciesOf(text) {
  const colon = text.search(/:(\s|$)/);
  if (colon < 0) return [];
  const list = text.slice(colon + 1).replace(/\\\r?\n/g, " ");
  const paths = [];
  let path = "";
  for (let i = 0; i < list.length; i++) {
    const c = list[i];
    if (c === "\\" && list[i + 1] === " ") {
      path += " ";
      i++;
    } else if (/\s/.test(c)) {
      if (path) paths.push(path);
      path = "";
    } else {
      path += c;
    }
  }
  if (path) paths.push(path);
  return paths;
}

import { describe, expect, it } from "vitest";
import { projectHtmlPath } from "./useHtmlPreviewDocument";

describe("links to HTML files of the project", () => {
  it.each([
    ["out/report.html", "/home/u/Film", "out/report.html"],
    ["./out/report.html", "/home/u/Film", "out/report.html"],
    ["/home/u/Film/out/r.html", "/home/u/Film", "out/r.html"],
    ["file:///home/u/Film/out/r%20a.html", "/home/u/Film/", "out/r a.html"],
    ["/home/u/film/out/R.HTML", "/home/u/Film", "out/R.HTML"],
    ["out/page.htm", "/home/u/Film", null],
    ["/home/u/Film/out/page.htm", "/home/u/Film", null],
    ["out/notes.txt", "/home/u/Film", null],
    ["/etc/passwd.html", "/home/u/Film", null],
    ["../other/r.html", "/home/u/Film", null],
    ["/home/u/Film/../x/r.html", "/home/u/Film", null],
    ["c:\\users\\u\\film\\r.html", "C:\\Users\\u\\Film", "r.html"],
  ])("%s in %s is %j", (target, project, expected) => expect(projectHtmlPath(target, project)).toBe(expected));
});

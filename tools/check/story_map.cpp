/*
 * Builds a single HTML page showing a whole story, with style, script and puzzle pictures inline
 * so the page loads nothing else. WriteStoryMap opens the output file and writes what StoryMapHtml
 * returns. That function first indexes the findings and puzzle views by chapter, section and talk,
 * then walks the story in order and appends to one string, picking up the indexed entries at each
 * box. The ids and class names put into the markup are a contract with the style and script text:
 * the script looks up the ids to draw the ways as curves, search and flash link targets.
 */
#include "story_map.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <tuple>

#include "content/content_check.h"
#include "desk_pictures.h"

namespace nz::desk {

namespace {

// Makes text fit for element content and for quoted attributes, both kinds of quote included. One
// pass over the input means an ampersand it has just written is not escaped again: a<b & c becomes
// a&lt;b &amp; c. Other bytes are copied as they are, so multi-byte UTF-8 characters stay whole,
// since none of their bytes equals one of these five ASCII characters.
std::string Esc(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string Num(int v) { return std::to_string(v); }

// Ids of the page's boxes, counted from 1 as the writers count sections ("1-2" is the second
// section of the first chapter).
std::string SecId(int c, int s) { return "s" + Num(c + 1) + "-" + Num(s + 1); }
// Takes indexes counted from 0, so chapter 0, section 1, talk 4 gives "t1-2-5". The talk's list
// item and the links to it both take their id from here, which keeps the two in step.
std::string TalkId(int c, int s, int t) { return "t" + Num(c + 1) + "-" + Num(s + 1) + "-" + Num(t + 1); }

// The .body box is positioned and svg.ways lies at its top left corner, so the script can use
// coordinates relative to .body directly. pointer-events: none lets clicks pass through the curves
// to the links beneath. The 60px column gap and 70px right padding leave room for curves, which
// bow out to the right of the sections. Class names after .kind and .way are the story's and
// WaysOut's own words, so a new kind needs a rule here to get a colour.
const char* kStyle = R"CSS(
:root { font-family: system-ui, sans-serif; font-size: 14px; color: #222; background: #f3f1ec; }
body { margin: 0; }
header { position: sticky; top: 0; z-index: 5; background: #2d2a32; color: #eee; padding: 8px 14px;
  display: flex; flex-wrap: wrap; gap: 10px; align-items: center; }
header h1 { font-size: 16px; margin: 0 12px 0 0; }
header input { font-size: 14px; padding: 4px 8px; width: 260px; }
header button { font-size: 13px; }
.legend span { margin-right: 10px; }
.totals { color: #bbb; }
main { padding: 10px 14px; }
.findings { margin: 4px 0; padding: 0; list-style: none; }
.finding { font-size: 12px; padding: 2px 6px; border-radius: 3px; margin: 2px 0; }
.finding.error { background: #fbd5d5; color: #7a0b0b; }
.finding.warning { background: #fff1c2; color: #6b4e00; }
details.chapter { background: #fff; border: 1px solid #ccc; border-radius: 6px; margin: 10px 0; }
details.chapter > summary { padding: 8px 12px; font-size: 15px; font-weight: 600; cursor: pointer; }
.body { position: relative; display: flex; flex-wrap: wrap; gap: 26px 60px; padding: 10px 70px 16px 12px; }
svg.ways { position: absolute; left: 0; top: 0; pointer-events: none; overflow: visible; }
.section { width: 340px; border: 2px solid #8a8195; border-radius: 6px; background: #fbfaf7; }
.section.unreached { border-style: dashed; border-color: #c28a00; }
.section > h2 { font-size: 14px; margin: 0; padding: 6px 8px; background: #e9e4ef; }
.line { font-weight: normal; font-size: 11px; color: #777; margin-left: 6px; }
ol.talks { margin: 0; padding: 4px 6px 6px 30px; }
li.talk { padding: 2px 0; border-bottom: 1px dotted #ddd; }
li.talk .who { font-weight: 600; margin-right: 4px; }
li.talk .id { color: #999; font-size: 11px; margin-right: 4px; }
li.talk.clue { background: #eef8e6; }
li.talk.clue::before { content: "clue"; font-size: 10px; color: #fff; background: #3c8a10;
  padding: 0 4px; border-radius: 3px; margin-right: 4px; }
li.talk.has-error { outline: 2px solid #e05050; }
.kind { font-size: 11px; padding: 0 4px; border-radius: 3px; background: #ddd; margin-right: 4px; }
.kind.etoki { background: #d4e6ff; } .kind.clear { background: #cdeccd; }
.kind.badend { background: #f7c7c7; } .kind.end { background: #333; color: #fff; }
.kind.choice, .kind.choice_climax { background: #e5d8ff; }
a.way { display: inline-block; font-size: 11px; margin: 1px 4px 1px 0; text-decoration: none;
  padding: 0 4px; border-radius: 3px; }
a.way.jump { color: #555; background: #eee; } a.way.choice { color: #5a2ca0; background: #efe7ff; }
a.way.badend { color: #a00; background: #fde; } a.way.nowhere { color: #fff; background: #c00; }
.puzzle { display: flex; gap: 6px; margin: 4px 0; }
.puzzle img { width: 150px; border: 1px solid #999; }
.puzzle .q { font-size: 12px; }
.hidden { display: none !important; }
mark { background: #ffe45c; }
.target { animation: flash 1.2s 1; }
@keyframes flash { 0% { background: #ffe45c; } 100% { background: transparent; } }
)CSS";

// draw() measures laid-out boxes, so it skips closed chapters and ways with a hidden end, and has
// to run again after a toggle, resize or search. A curve's control points lie 30 to 70 px to the
// right: ends 120 px apart in height give 30 + 20 = 50, and from 240 px on it stays at 70. A click
// on a link opens the target's chapter first, because a closed one has no place to scroll to.
// Reading offsetWidth between removing and adding the class restarts the flash. The closing
// search() call does the first drawing, and data-ready is set last.
const char* kScript = R"JS(
window.onerror = function (m) { document.body.setAttribute('data-error', String(m)); };
(function () {
  var chapters = Array.prototype.slice.call(document.querySelectorAll('details.chapter'));
  function draw(ch) {
    var body = ch.querySelector('.body');
    var svg = body.querySelector('svg.ways');
    while (svg.lastChild) svg.removeChild(svg.lastChild);
    if (!ch.open) return;
    var box = body.getBoundingClientRect();
    svg.setAttribute('width', body.scrollWidth);
    svg.setAttribute('height', body.scrollHeight);
    var ns = 'http://www.w3.org/2000/svg';
    body.querySelectorAll('a.way[data-to]').forEach(function (a) {
      var to = document.getElementById(a.getAttribute('data-to'));
      if (!to || !body.contains(to) || a.offsetParent === null || to.offsetParent === null) return;
      var p = a.getBoundingClientRect(), q = to.getBoundingClientRect();
      var x1 = p.right - box.left, y1 = p.top + p.height / 2 - box.top;
      var x2 = q.right - box.left, y2 = q.top + Math.min(q.height, 18) / 2 - box.top;
      var bend = 30 + Math.min(Math.abs(y2 - y1) / 6, 40);
      var path = document.createElementNS(ns, 'path');
      path.setAttribute('d', 'M' + x1 + ',' + y1 + ' C' + (x1 + bend) + ',' + y1 + ' ' +
                        (x2 + bend) + ',' + y2 + ' ' + (x2 + 4) + ',' + y2);
      var kind = a.classList.contains('badend') ? '#c33' : a.classList.contains('choice') ? '#7b4bd0' : '#888';
      path.setAttribute('stroke', kind);
      path.setAttribute('fill', 'none');
      path.setAttribute('stroke-width', '1.5');
      path.setAttribute('marker-end', 'url(#head)');
      svg.appendChild(path);
    });
  }
  function drawAll() { chapters.forEach(draw); }
  chapters.forEach(function (ch) { ch.addEventListener('toggle', function () { draw(ch); }); });
  window.addEventListener('resize', drawAll);
  document.getElementById('open').onclick = function () { chapters.forEach(function (c) { c.open = true; }); drawAll(); };
  document.getElementById('shut').onclick = function () { chapters.forEach(function (c) { c.open = false; }); };
  var q = document.getElementById('q'), shown = document.getElementById('shown');
  function search() {
    var want = q.value.trim().toLowerCase(), sections = 0;
    chapters.forEach(function (ch) {
      var any = false;
      ch.querySelectorAll('.section').forEach(function (s) {
        var hit = !want || s.textContent.toLowerCase().indexOf(want) >= 0;
        s.classList.toggle('hidden', !hit);
        if (hit) { any = true; sections++; }
      });
      ch.classList.toggle('hidden', !any);
      if (want && any) ch.open = true;
    });
    shown.textContent = sections + ' sections shown';
    drawAll();
  }
  q.addEventListener('input', search);
  document.addEventListener('click', function (e) {
    var a = e.target.closest ? e.target.closest('a[href^="#"]') : null;
    if (!a) return;
    var el = document.getElementById(a.getAttribute('href').slice(1));
    if (!el) return;
    var ch = el.closest('details.chapter');
    if (ch && !ch.open) { ch.open = true; draw(ch); }
    el.classList.remove('target'); void el.offsetWidth; el.classList.add('target');
  });
  search();
  document.body.setAttribute('data-ready', 'yes');
})();
)JS";

struct Where {
  int line = 0;
};

}  // namespace

// Returns the page as one string. References and pointers into in.data and in.findings are held
// throughout, so both must stay unchanged until it returns.
std::string StoryMapHtml(const MapInput& in) {
  const auto& chapters = in.data.Chapters();
  // Paths start with the name of the block the story was read from, for example
  // data_android[0].section[1].talk[4]. With the wrong name the lookups by path would not point at
  // the story shown.
  const std::string block = in.data.Data_a ? "data_android" : "data";
  // Line of a JSON path in the content file. It starts at 0, so that is the number printed if
  // Locate leaves it untouched.
  auto lineOf = [&](const std::string& path) {
    int line = 0, column = 0;
    in.places.Locate(path, line, column);
    return line;
  };
  // Findings by the place they are about.
  std::map<std::tuple<int, int, int>, std::vector<const Finding*>> at;
  // A level that does not apply is -1, so {2, -1, -1} holds what concerns chapter 2 as a whole and
  // {-1, -1, -1} what concerns the whole file. Findings with the same place keep their order.
  for (const auto& f : in.findings) at[{f.chapter, f.section, f.talk}].push_back(&f);
  // List of the findings at exactly this place, not of those further down inside it. Without any
  // it returns an empty string, so callers can append the result unconditionally.
  auto findings = [&](int c, int s, int t) {
    std::string out;
    auto it = at.find({c, s, t});
    if (it == at.end()) return out;
    out += "<ul class=\"findings\">";
    for (const Finding* f : it->second) {
      // The box already says which chapter, section and talk.
      std::string message = f->message;
      // Cuts up to the first ": ", so "chapter 0, section 2, talk 5 (id 31): jump 99 matches no
      // talk" becomes "jump 99 matches no talk". Findings without a chapter keep their full text,
      // as does a message with another beginning.
      if (f->chapter >= 0 && message.rfind("chapter ", 0) == 0) {
        size_t colon = message.find(": ");
        if (colon != std::string::npos) message = message.substr(colon + 2);
      }
      out += "<li class=\"finding " + std::string(f->error ? "error" : "warning") + "\">" +
             (f->error ? "error" : "warning") + " (line " + Num(f->line) + "): " + Esc(message) +
             "</li>";
    }
    out += "</ul>";
    return out;
  };
  // Looks at the same exact place as findings() and ignores warnings, so a talk with only warnings
  // gets no red outline.
  auto hasError = [&](int c, int s, int t) {
    auto it = at.find({c, s, t});
    if (it == at.end()) return false;
    return std::any_of(it->second.begin(), it->second.end(), [](const Finding* f) { return f->error; });
  };
  // Points into the puzzles vector below, which must not grow or be reordered while the map is in
  // use.
  std::map<std::tuple<int, int, int>, const PuzzleView*> puzzleAt;
  const std::vector<PuzzleView> puzzles = Puzzles(in.data, in.assetsDir);
  for (const auto& p : puzzles) puzzleAt[{p.chapter, p.section, p.talk}] = &p;
  // Sections to draw with a dashed border. They are recognised by the wording of the finding's
  // message, so a change to that phrase in the checker must be made here too, or the borders
  // vanish without any error.
  std::set<std::pair<int, int>> unreached;
  for (const auto& f : in.findings)
    if (f.talk < 0 && f.section >= 0 && f.message.find("no way through the story") != std::string::npos)
      unreached.insert({f.chapter, f.section});

  size_t sectionCount = 0, talkCount = 0, errors = 0, warnings = 0;
  for (const auto& c : chapters) {
    sectionCount += c.Sections.size();
    for (const auto& s : c.Sections) talkCount += s.Talks.size();
  }
  // Both counters have the same type, so the conditional yields the variable itself and the
  // increment lands on the chosen one.
  for (const auto& f : in.findings) (f.error ? errors : warnings)++;
  // A short story opens whole; a long one opens chapter by chapter.
  const bool openAll = sectionCount <= 40;

  std::string h;
  // Starts with 1 MiB so that the many small appends seldom reallocate; longer pages still grow as
  // needed.
  h.reserve(1 << 20);
  h += "<!doctype html>\n<html lang=\"ja\"><head><meta charset=\"utf-8\">"
       "<meta name=\"viewport\" content=\"width=device-width\">"
       "<title>story map: " + Esc(in.source) + "</title><style>" + kStyle + "</style></head>\n<body>\n";
  // The script fetches q, open, shut and shown by id as it starts. If one is renamed only here,
  // the lookup gives null and the script stops there.
  h += "<header><h1>story map: " + Esc(in.source) + "</h1>"
       "<input id=\"q\" type=\"search\" placeholder=\"search words, names, ids\">"
       "<button id=\"open\">open all</button><button id=\"shut\">close all</button>"
       "<span id=\"shown\" class=\"totals\"></span><span class=\"totals\">" +
       Num(static_cast<int>(chapters.size())) + " chapters, " + Num(static_cast<int>(sectionCount)) +
       " sections, " + Num(static_cast<int>(talkCount)) + " talks, " +
       Num(static_cast<int>(puzzles.size())) + " puzzles, " + Num(static_cast<int>(errors)) +
       " errors, " + Num(static_cast<int>(warnings)) + " warnings</span>"
       "<span class=\"legend\"><span style=\"color:#aaa\">&#8594; jump</span>"
       "<span style=\"color:#b99cff\">&#8594; choice</span><span style=\"color:#f88\">&#8594; bad end</span>"
       "<span style=\"color:#ff7\">&#9633; touch target</span><span style=\"color:#f66\">&#9632; answer</span>"
       "</span></header>\n<main>\n";
  // The arrowhead sits in an svg of its own because draw() empties each chapter's svg before
  // redrawing. Curves refer to it by the id head.
  h += "<svg width=\"0\" height=\"0\" style=\"position:absolute\"><defs><marker id=\"head\" "
       "viewBox=\"0 0 10 10\" refX=\"9\" refY=\"5\" markerWidth=\"7\" markerHeight=\"7\" "
       "orient=\"auto\"><path d=\"M10,0 L0,5 L10,10 z\" fill=\"#666\"/></marker></defs></svg>\n";
  // Findings tied to no chapter, such as a missing assets folder, go above the chapters.
  h += findings(-1, -1, -1);

  for (size_t ci = 0; ci < chapters.size(); ++ci) {
    const int c = static_cast<int>(ci);
    const Chapter& ch = chapters[ci];
    const std::string cpath = block + "[" + Num(c) + "]";
    int chapterPuzzles = 0, chapterErrors = 0;
    // Counts errors at every depth of the chapter, so the summary shows them even while the
    // chapter is closed. The findings list after the summary holds only those about the chapter
    // itself.
    for (const auto& f : in.findings)
      if (f.chapter == c && f.error) ++chapterErrors;
    for (const auto& p : puzzles)
      if (p.chapter == c) ++chapterPuzzles;
    h += "<details class=\"chapter\" id=\"c" + Num(c + 1) + "\"" + (openAll ? " open" : "") +
         "><summary>" + Num(c + 1) + ". " + Esc(ch.ChapterName) + "<span class=\"line\">line " +
         Num(lineOf(cpath)) + " · " + Num(static_cast<int>(ch.Sections.size())) + " sections · " +
         Num(chapterPuzzles) + " puzzles" +
         (chapterErrors ? " · <b style=\"color:#b00\">" + Num(chapterErrors) + " errors</b>" : "") +
         "</span></summary>" + findings(c, -1, -1) +
         "<div class=\"body\"><svg class=\"ways\"></svg>\n";
    for (size_t si = 0; si < ch.Sections.size(); ++si) {
      const int s = static_cast<int>(si);
      const Section& sec = ch.Sections[si];
      const std::string spath = cpath + ".section[" + Num(s) + "]";
      h += "<div class=\"section" + std::string(unreached.count({c, s}) ? " unreached" : "") +
           "\" id=\"" + SecId(c, s) + "\"><h2><span class=\"line\">" + Num(c + 1) + "-" +
           Num(s + 1) + "</span> " + Esc(sec.SectionName) + "<span class=\"line\">line " +
           Num(lineOf(spath)) +
           "</span></h2>" + findings(c, s, -1) + "<ol class=\"talks\">\n";
      for (size_t ti = 0; ti < sec.Talks.size(); ++ti) {
        const int t = static_cast<int>(ti);
        const Talk& k = sec.Talks[ti];
        const std::string tpath = spath + ".talk[" + Num(t) + "]";
        std::string cls = "talk";
        if (k.Clue == 1) cls += " clue";
        if (hasError(c, s, t)) cls += " has-error";
        h += "<li class=\"" + cls + "\" id=\"" + TalkId(c, s, t) + "\"><span class=\"id\">#" +
             Num(k.TalkId) + "</span>";
        // Status wins over Type when both are set. The one value serves as label and as CSS class,
        // which selects the badge's colour.
        const std::string kind = !k.Status.empty() ? k.Status : k.Type;
        if (!kind.empty()) h += "<span class=\"kind " + Esc(kind) + "\">" + Esc(kind) + "</span>";
        if (!k.Speaker.empty()) h += "<span class=\"who\">" + Esc(k.Speaker) + "</span>";
        h += Esc(k.Text);
        h += "<span class=\"line\">line " + Num(lineOf(tpath)) + "</span>";
        // The ways out other than the plain next talk.
        auto ways = WaysOut(ch, s, t);
        // A way's section and talk are indexes within this same chapter, used here without a
        // bounds check. "next" is left out because the order of the list already shows it.
        for (const auto& w : ways) {
          if (std::string(w.kind) == "next") continue;
          const Talk& to = ch.Sections[w.section].Talks[w.talk];
          // href makes the link work on click, while data-to is what draw() looks for to add a
          // curve. The kind is also the CSS class that sets the colours of link and curve.
          h += "<br><a class=\"way " + std::string(w.kind) + "\" href=\"#" +
               TalkId(c, w.section, w.talk) + "\" data-to=\"" + TalkId(c, w.section, w.talk) +
               "\">" + std::string(w.kind) + (w.label.empty() ? "" : " 「" + Esc(w.label) + "」") +
               " &#8594; " + Num(c + 1) + "-" + Num(w.section + 1) + "-" + Num(w.talk + 1) +
               " #" + Num(to.TalkId) + "</a>";
        }
        // Jumps and choices that lead nowhere stand out where they are written.
        auto nowhere = [&](const char* what, int32_t id) {
          // Has neither href nor data-to, so it can't be followed and gets no curve.
          h += "<br><a class=\"way nowhere\">" + std::string(what) + " &#8594; #" + Num(id) +
               ": no such talk</a>";
        };
        // Searches the whole chapter but no other one, so an id found only in another chapter
        // counts as missing.
        auto exists = [&](int32_t id) {
          for (const auto& sc : ch.Sections)
            for (const auto& tk : sc.Talks)
              if (tk.TalkId == id) return true;
          return false;
        };
        // A Jump of 0 or less means no jump is set and isn't reported.
        if (k.Jump > 0 && !exists(k.Jump)) nowhere("jump", k.Jump);
        // A plain choice checks its first two ids even if their labels are empty. A choice_climax
        // checks those of its six that have a label: with A, B and D filled in, three ids are
        // looked up.
        if (k.Type == "choice" || k.Type == "choice_climax") {
          const std::pair<const std::string*, int32_t> cs[] = {
              {&k.ChoiceA, k.ChoiceAId}, {&k.ChoiceB, k.ChoiceBId}, {&k.ChoiceC, k.ChoiceCId},
              {&k.ChoiceD, k.ChoiceDId}, {&k.ChoiceE, k.ChoiceEId}, {&k.ChoiceF, k.ChoiceFId}};
          for (size_t i = 0; i < (k.Type == "choice" ? 2u : 6u); ++i)
            if ((k.Type == "choice" || !cs[i].first->empty()) && !exists(cs[i].second))
              nowhere("choice", cs[i].second);
        }
        if (auto pit = puzzleAt.find({c, s, t}); pit != puzzleAt.end()) {
          const PuzzleView& p = *pit->second;
          std::string img;
          // Rendered 300 pixels wide but shown at 150 by the style, so it stays sharp on dense
          // screens. The surface belongs to this code and is freed once encoded. If rendering or
          // encoding fails, img stays empty and the puzzle appears with its text alone.
          if (SDL_Surface* thumb = RenderThumbnail(p, 300)) {
            img = PngDataUri(thumb);
            SDL_FreeSurface(thumb);
          }
          h += "<div class=\"puzzle\">";
          if (!img.empty())
            h += "<img alt=\"" + Esc(p.illust) + "\" src=\"" + img + "\">";
          // These are the numbers as written in the content, for comparing with the file, not the
          // fitted region held in the PuzzleView.
          h += "<div class=\"q\"><b>" + Esc(k.Question) + "</b><br>" + Esc(p.illust) +
               "<br>answer x " + Num(k.AnswerX) + " y " + Num(k.AnswerY) + " w " +
               Num(k.AnswerW) + " h " + Num(k.AnswerH) + "<br>hint: " +
               (k.Hint.empty() ? "<i>none</i>" : Esc(k.Hint)) + "</div></div>";
        }
        h += findings(c, s, t) + "</li>\n";
      }
      h += "</ol></div>\n";
    }
    h += "</div></details>\n";
  }
  // The script comes after the main content because it queries the chapters and buttons as soon as
  // it runs.
  h += "</main>\n<script>" + std::string(kScript) + "</script>\n</body></html>\n";
  return h;
}

// Opens the file before building the page, so a path that can't be opened returns false without
// rendering any thumbnails. An existing file is emptied, and a missing folder is not created.
// Binary mode keeps line ends as "\n" on every platform.
bool WriteStoryMap(const MapInput& in, const std::string& file) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out << StoryMapHtml(in);
  return static_cast<bool>(out);
}

}  // namespace nz::desk

// The ticket preview: renders the comment document the native side hands to
// window.renderTicket(source, format) and posts the page's three messages.
//
// Messages to the native side go through window.orvoBridge.post(name, body):
//   "loadComments"   body "loadMore"
//   "navigateTicket" body "down" (next ticket) or "up" (previous ticket)
//   "openImages"     body { selected: String, images: [{ source: String, title?: String }] }
// Every posted message is also appended to window.orvoBridge.posted (the last
// 200 are kept), which is what the page tests observe. Under QtWebEngine the
// page loads qrc:///qtwebchannel/qwebchannel.js (only when Qt's transport is
// there) and hands the messages to the channel object "orvoPreviewBridge",
// whose invokables are named after the messages and take the body as their
// only argument. The native side may also replace window.orvoBridge outright
// or call window.orvoBridge.attach(object) with any object of that shape.
//
// Every image the page shows, attachment or written in a description or a
// comment, is loaded through a kanban-image URL whose query item "source"
// carries the reference exactly as the page got it, and whose authority is
// the namespace the page's address names in its query item "images".
(function () {
  'use strict';

  var POSTED_LIMIT = 200;
  var CHANNEL_OBJECT = 'orvoPreviewBridge';
  var MESSAGE_NAMES = ['loadComments', 'navigateTicket', 'openImages'];

  // ----- the bridge -------------------------------------------------------

  var shim = {
    posted: [],
    native: null,
    waiting: [],
    post: function (name, body) {
      if (MESSAGE_NAMES.indexOf(name) < 0) return;
      this.posted.push({ name: name, body: body });
      if (this.posted.length > POSTED_LIMIT) this.posted.shift();
      if (this.native) deliver(this.native, name, body);
      else if (window.qt && window.qt.webChannelTransport) this.waiting.push([name, body]);
    },
    attach: function (object) {
      this.native = object;
      var queued = this.waiting;
      this.waiting = [];
      queued.forEach(function (m) { deliver(object, m[0], m[1]); });
    }
  };

  function deliver(object, name, body) {
    try {
      if (object && typeof object[name] === 'function') object[name](body);
    } catch (e) {
      // The native side is gone or refused: nothing the page can do.
    }
  }

  window.orvoBridge = shim;

  function post(name, body) {
    var bridge = window.orvoBridge;
    if (bridge && typeof bridge.post === 'function') bridge.post(name, body);
  }

  function connectWebChannel() {
    var transport = window.qt && window.qt.webChannelTransport;
    if (!transport) return;
    var script = document.createElement('script');
    script.src = 'qrc:///qtwebchannel/qwebchannel.js';
    script.onload = function () {
      if (typeof window.QWebChannel !== 'function') return;
      new window.QWebChannel(transport, function (channel) {
        var object = channel.objects[CHANNEL_OBJECT];
        var bridge = window.orvoBridge;
        if (object && bridge && typeof bridge.attach === 'function') bridge.attach(object);
      });
    };
    document.head.appendChild(script);
  }

  // ----- images -----------------------------------------------------------

  // References the native store can resolve: http(s), data:image and
  // references without a scheme (relative to the service). Anything else
  // (javascript:, file:, blob:, kanban-image: itself …) is dropped.
  function acceptableImageSource(source) {
    if (typeof source !== 'string') return false;
    var trimmed = source.trim();
    if (trimmed === '') return false;
    var scheme = /^([a-zA-Z][a-zA-Z0-9+.-]*):/.exec(trimmed);
    if (!scheme) return true;
    var name = scheme[1].toLowerCase();
    if (name === 'http' || name === 'https') return true;
    return name === 'data' && /^data:image\//i.test(trimmed);
  }

  // The ticket's own image namespace, named once in the page's address by the
  // native side, which answers every other name with nothing. Read as the
  // page starts: nothing the content does later can change it.
  var IMAGE_NAMESPACE = (function () {
    var named = /[?&]images=([0-9a-f]{32})(?:&|$)/.exec(window.location.search);
    return named ? named[1] : 'preview';
  })();

  function kanbanImageURL(source) {
    return 'kanban-image://' + IMAGE_NAMESPACE + '/image?source=' + encodeURIComponent(source);
  }

  // The last part of an image's path, as a screen reader names an image
  // that has no text of its own; empty for data: and path-less references.
  function fileNameOf(source) {
    var trimmed = source.trim();
    if (/^data:/i.test(trimmed)) return '';
    var path = trimmed.replace(/[?#].*$/, '').replace(/^[a-zA-Z][a-zA-Z0-9+.-]*:\/\/[^/]*/, '');
    var parts = path.split('/').filter(function (part) { return part !== ''; });
    if (parts.length === 0) return '';
    var last = parts[parts.length - 1];
    try {
      return decodeURIComponent(last);
    } catch (e) {
      return last;
    }
  }

  // Turns an <img> into one that loads through kanban-image, or hides it
  // without any address when its reference is not acceptable. A shown image
  // always has a text alternative: its own, else its file name.
  function routeImage(img, source, title) {
    img.removeAttribute('srcset');
    img.removeAttribute('sizes');
    if (acceptableImageSource(source)) {
      img.setAttribute('alt', title || fileNameOf(source) || pageText('image', 'Image'));
      img.setAttribute('src', kanbanImageURL(source));
      img.setAttribute('data-kanban-source', source);
      if (title) img.setAttribute('data-kanban-title', title);
      else img.removeAttribute('data-kanban-title');
      img.setAttribute('tabindex', '0');
      img.setAttribute('role', 'button');
      img.setAttribute('loading', 'lazy');
      img.setAttribute('decoding', 'async');
      img.setAttribute('referrerpolicy', 'no-referrer');
    } else {
      img.removeAttribute('src');
      img.removeAttribute('data-kanban-source');
      img.removeAttribute('data-kanban-title');
      img.setAttribute('hidden', '');
    }
  }

  // The native side has an image the page failed to get (the image viewer's
  // Retry loaded it): every broken copy of it loads again, under an address
  // of its own so that the engine asks anew. Returns how many.
  var reloads = 0;
  window.reloadImage = function (source) {
    if (typeof source !== 'string' || !acceptableImageSource(source)) return 0;
    var count = 0;
    document.querySelectorAll('#content img[data-kanban-source]').forEach(function (img) {
      if (img.getAttribute('data-kanban-source') !== source || !img.complete || img.naturalWidth > 0) return;
      reloads += 1;
      img.setAttribute('src', kanbanImageURL(source) + '&reload=' + reloads);
      count += 1;
    });
    return count;
  };

  // ----- sanitising -------------------------------------------------------

  // marquee moves without end, and the page is drawn again for every step
  // of it: one in a comment keeps a software-rendered view busy for good.
  var FORBID_TAGS = ['script', 'style', 'link', 'meta', 'base', 'iframe', 'frame', 'frameset',
    'object', 'embed', 'applet', 'form', 'input', 'button', 'textarea', 'select', 'option',
    'optgroup', 'datalist', 'output', 'fieldset', 'label', 'picture', 'source', 'video',
    'audio', 'track', 'canvas', 'svg', 'math', 'template', 'slot', 'dialog', 'portal', 'noscript',
    'marquee'];
  // No class either: the content must not borrow the page's own look (a
  // comment dressed as another author's, an error line, a spinning block).
  var FORBID_ATTR = ['style', 'class', 'id', 'name', 'srcset', 'sizes', 'background', 'poster', 'ping',
    'formaction', 'action', 'autofocus', 'tabindex', 'contenteditable', 'accesskey', 'target',
    'loading', 'decoding', 'referrerpolicy', 'crossorigin', 'usemap', 'ismap'];

  var purifyReady = false;
  function sanitize(html) {
    var purify = window.DOMPurify;
    if (!purifyReady) {
      // Part of sanitising: the hook runs inside DOMPurify, so nothing is
      // changed between sanitising and insertion.
      purify.addHook('afterSanitizeAttributes', function (node) {
        if (node.nodeName === 'IMG') {
          routeImage(node, node.getAttribute('src') || '', node.getAttribute('alt') || node.getAttribute('title') || '');
        }
        if (node.nodeName === 'A' && node.hasAttribute('href')) {
          node.setAttribute('rel', 'noopener noreferrer');
        }
      });
      purifyReady = true;
    }
    var fragment = purify.sanitize(html, {
      USE_PROFILES: { html: true },
      FORBID_TAGS: FORBID_TAGS,
      FORBID_ATTR: FORBID_ATTR,
      ALLOW_DATA_ATTR: false,
      ALLOW_ARIA_ATTR: true,
      RETURN_DOM_FRAGMENT: true
    });
    if (fragment) return fragment;
    // Markup that takes the place of the parsed body (a leading <frameset>)
    // leaves DOMPurify nothing to hand back. Rather than fail the whole
    // ticket, that one body shows as its plain text.
    var text = document.createDocumentFragment();
    text.appendChild(document.createTextNode(html));
    return text;
  }

  // ----- bounds -------------------------------------------------------------

  // What the descriptions and comments of one ticket may make of the page.
  // The renderer's memory grows with the elements it lays out (a list item
  // takes about 10 kB, a table cell 7 kB) and with the text (some 40 bytes a
  // character): a 2 MB list is half a million items and gigabytes. So one
  // ticket makes at most ELEMENT_LIMIT elements, fewer the more text it
  // brings (every CHARACTERS_PER_ELEMENT characters take the place of one),
  // and no table more than TABLE_ROW_LIMIT body rows. What goes past is cut
  // with a line saying so.
  var ELEMENT_LIMIT = 60000;
  var CHARACTERS_PER_ELEMENT = 256;
  var TABLE_ROW_LIMIT = 1000;
  // What a comment's frame takes of it: item, header, author, date, body.
  var COMMENT_ELEMENTS = 5;

  // The count of what one rendering of a ticket has made so far.
  function Budget(characters, link) {
    this.left = Math.max(0, ELEMENT_LIMIT - Math.floor(characters / CHARACTERS_PER_ELEMENT));
    this.cut = false; // the budget ran out: nothing more is shown
    this.link = link;
  }

  // Parsing a text of millions of elements costs far more than the elements
  // kept, so the parsers stop early too, past what the budget keeps (the
  // nodes are counted exactly after parsing): Markdown at six tokens for each
  // element the budget has left (no element takes more), rich text at five
  // start tags for each.
  var TOKENS_PER_ELEMENT = 6;
  var TAGS_PER_ELEMENT = 5;

  // The page's own texts in the user's language, which the document brings
  // when that is not English.
  var texts = {};
  function pageText(key, english) {
    return typeof texts[key] === 'string' ? texts[key] : english;
  }
  // A text with its %1, %2 filled.
  function filled(key, english, values) {
    return pageText(key, english).replace(/%(\d)/g, function (whole, n) {
      var value = values[Number(n) - 1];
      return value === undefined ? whole : String(value);
    });
  }

  function thousands(n) {
    return String(n).replace(/\B(?=(\d{3})+(?!\d))/g, pageText('groupSeparator', ','));
  }

  // A line the page adds itself, never from the content, with the way to
  // the whole ticket when the document names it.
  function cutNote(text, link) {
    var note = element('p', 'cut-note', text);
    if (link) {
      // "%1 to see all of it.", %1 the link.
      var sentence = pageText('seeAll', '%1 to see all of it.').split('%1');
      note.appendChild(document.createTextNode(' ' + sentence[0]));
      var a = element('a', null, pageText('openTicket', 'Open the ticket in Orvo'));
      a.href = link;
      a.rel = 'noopener noreferrer';
      note.appendChild(a);
      note.appendChild(document.createTextNode(sentence.slice(1).join('%1')));
    }
    return note;
  }

  function rowsNote(rows, link) {
    return cutNote(rows === 1 ? pageText('oneMoreRow', '1 more row of this table is not shown.')
      : filled('moreRows', '%1 more rows of this table are not shown.', [thousands(rows)]), link);
  }

  // This node and every one after it in the container: the rest of a body
  // once the budget has run out.
  function removeFrom(node, container) {
    for (var at = node; at && at !== container; at = at.parentNode) {
      while (at.nextSibling) at.parentNode.removeChild(at.nextSibling);
    }
    node.parentNode.removeChild(node);
  }

  // Room kept in a table for its sections and caption.
  var SECTION_ELEMENTS = 8;

  function elementCount(node) {
    return 1 + node.getElementsByTagName('*').length;
  }

  // Counts the elements of a sanitised body against the budget in document
  // order, cutting every table's rows past the limit (a line after the table
  // says how many), and everything from the first element past the budget.
  // `skipped` holds the rows a table's parser already left out, by table.
  function boundNodes(container, budget, skipped) {
    var tables = 0;
    function visit(parent) {
      var child = parent.firstElementChild;
      while (child) {
        var next = child.nextElementSibling;
        if (budget.cut) return;
        if (budget.left <= 0) {
          budget.cut = true;
          removeFrom(child, container);
          return;
        }
        budget.left -= 1;
        if (child.localName === 'table') boundTable(child, skipped[tables++] || 0);
        else visit(child);
        child = next;
      }
    }
    function boundTable(table, alreadyLeftOut) {
      var rows = Array.prototype.slice.call(table.rows);
      var kept = 0;
      var used = SECTION_ELEMENTS;
      var stop = rows.length;
      for (var i = 0; i < rows.length; i++) {
        var row = rows[i];
        var body = !row.parentNode || row.parentNode.localName !== 'thead';
        used += elementCount(row);
        if ((body && kept >= TABLE_ROW_LIMIT) || used > budget.left) {
          stop = i;
          break;
        }
        if (body) kept += 1;
      }
      var leftOut = rows.length - stop + alreadyLeftOut;
      for (var j = stop; j < rows.length; j++) rows[j].parentNode.removeChild(rows[j]);
      var runOut = stop < rows.length && kept < TABLE_ROW_LIMIT;
      // The table's sections, caption and the rows kept, counted and bounded in turn.
      visit(table);
      if (leftOut > 0) table.parentNode.insertBefore(rowsNote(leftOut, budget.link), table.nextSibling);
      if (runOut) budget.left = 0;
    }
    visit(container);
  }

  // The Markdown parser, with the bounds of the rendering under way.
  var markdown = null;
  var parsing = null; // the bounds of the parse under way

  // Ends the token list at `end`, closing what is open there.
  function truncateTokens(state, end) {
    var tokens = state.tokens;
    var open = [];
    for (var i = 0; i < end; i++) {
      if (tokens[i].nesting === 1) open.push(tokens[i]);
      else if (tokens[i].nesting === -1) open.pop();
    }
    tokens.length = end;
    while (open.length > 0) {
      var opener = open.pop();
      var closer = new state.Token(opener.type.replace(/_open$/, '_close'), opener.tag, -1);
      closer.markup = opener.markup;
      closer.hidden = opener.hidden;
      closer.block = opener.block;
      closer.level = opener.level;
      tokens.push(closer);
    }
  }

  function boundedMarkdown() {
    var md = window.markdownit({ html: false, linkify: true, breaks: true, typographer: false });
    var ruler = md.block.ruler;

    // A block rule reads no more lines than there are tokens left: a line
    // makes at least one token, or belongs to a block that made one. Where
    // that stops a block, the rest of the text is left out.
    ruler.__rules__.slice().forEach(function (rule) {
      var read = rule.fn;
      ruler.at(rule.name, function (state, startLine, endLine, silent) {
        if (silent || !parsing) return read(state, startLine, endLine, silent);
        var room = parsing.tokenLimit - state.tokens.length;
        if (parsing.stopped || room <= 0) {
          parsing.stopped = true;
          state.line = endLine;
          return true;
        }
        var limit = Math.min(endLine, startLine + room);
        if (!read(state, startLine, limit, false)) return false;
        if (state.line >= limit && limit < endLine) {
          parsing.stopped = true;
          state.line = endLine;
        }
        return true;
      }, { alt: rule.alt });
    });

    // A table reads at most TABLE_ROW_LIMIT body rows; the rows after them
    // are passed over and counted (as the table rule itself ends a table).
    var table = ruler.__rules__[ruler.__find__('table')].fn;
    ruler.at('table', function (state, startLine, endLine, silent) {
      if (silent || !parsing) return table(state, startLine, endLine, silent);
      var limit = Math.min(endLine, startLine + 2 + TABLE_ROW_LIMIT);
      var tokens = state.tokens.length;
      if (!table(state, startLine, limit, false)) return false;
      if (state.tokens.length === tokens) return true; // stopped before it
      var index = parsing.tables++;
      if (parsing.stopped || state.line !== limit || limit === endLine) return true;
      var terminators = state.md.block.ruler.getRules('blockquote');
      var line = limit;
      for (; line < endLine; line++) {
        if (state.sCount[line] < state.blkIndent) break;
        if (state.sCount[line] - state.blkIndent >= 4) break;
        if (state.isEmpty(line)) break;
        var ends = false;
        for (var i = 0; i < terminators.length && !ends; i++) ends = terminators[i](state, line, endLine, true);
        if (ends) break;
      }
      parsing.skipped[index] = line - limit;
      state.line = line;
      return true;
    }, { alt: ruler.__rules__[ruler.__find__('table')].alt });

    // Inline content stops at the limit too: the rest of that block is left
    // out, and the blocks after it.
    md.inline.ruler.before('text', 'orvo_bound', function (state, silent) {
      if (silent || !parsing || parsing.inlineBase + state.tokens.length < parsing.tokenLimit) return false;
      parsing.stopped = true;
      state.pos = state.posMax;
      return true;
    });
    md.core.ruler.at('inline', function (state) {
      var tokens = state.tokens;
      var children = 0;
      for (var i = 0; i < tokens.length; i++) {
        var token = tokens[i];
        if (token.type !== 'inline') continue;
        if (parsing && (parsing.inlineStopped || i + children >= parsing.tokenLimit)) {
          parsing.stopped = true;
          truncateTokens(state, i);
          break;
        }
        if (parsing) parsing.inlineBase = i + children;
        var before = parsing && parsing.stopped;
        state.md.inline.parse(token.content, state.md, state.env, token.children);
        if (parsing && parsing.stopped && !before) parsing.inlineStopped = true;
        children += token.children.length;
      }
      if (parsing) parsing.inlineBase = state.tokens.length + children;
    });

    // Links found in plain text: at most as many as the tokens left allow.
    var match = md.linkify.match.bind(md.linkify);
    md.linkify.match = function (text) {
      var links = match(text);
      if (!links || !parsing) return links;
      var room = Math.max(0, Math.floor((parsing.tokenLimit - parsing.inlineBase) / 3));
      parsing.inlineBase += 3 * Math.min(room, links.length);
      if (links.length > room) parsing.stopped = true;
      return links.slice(0, room);
    };
    return md;
  }

  // Markdown as HTML, its parsing bounded by the budget; `skipped` receives
  // the rows each table's parser left out. Whether parsing stopped early.
  function markdownToHTML(text, budget, skipped) {
    if (!markdown) markdown = boundedMarkdown();
    parsing = {
      tokenLimit: budget.left * TOKENS_PER_ELEMENT + 64, inlineBase: 0, stopped: false, inlineStopped: false,
      tables: 0, skipped: skipped
    };
    try {
      var html = markdown.render(text);
      return { html: html, stopped: parsing.stopped };
    } finally {
      parsing = null;
    }
  }

  // Rich text as far as the start tag past the parsing limit; the parser
  // closes whatever that leaves open.
  function boundedHTML(text, budget) {
    var limit = budget.left * TAGS_PER_ELEMENT + 64;
    var tag = /<[a-zA-Z]/g;
    for (var n = 0; tag.exec(text); n++) {
      if (n === limit) return { html: text.slice(0, tag.lastIndex - 2), stopped: true };
    }
    return { html: text, stopped: false };
  }

  function isRichText(format) {
    var f = String(format || '').toLowerCase();
    return f === 'richtext' || f === 'html';
  }

  // A link with nothing to read (no text, no shown image) is named by its
  // address, so that a screen reader has something to say for it; an address
  // of any length gives a name of a few words.
  var LINK_NAME_LIMIT = 200;
  function nameEmptyLinks(container) {
    container.querySelectorAll('a[href]').forEach(function (link) {
      if (link.textContent.trim() !== '' || link.querySelector('img[alt]:not([hidden])')) return;
      var href = link.getAttribute('href');
      link.setAttribute('aria-label', href.length > LINK_NAME_LIMIT ? href.slice(0, LINK_NAME_LIMIT) + '…' : href);
    });
  }

  // Renders one body in its format into a fresh element, within the budget;
  // sanitising is the last step before the nodes enter the page (the links'
  // names are set on the sanitised nodes, as text).
  function renderBody(className, text, format, budget) {
    var container = element('div', 'markup ' + className);
    var source = typeof text === 'string' ? text : '';
    var skipped = [];
    var made = isRichText(format) ? boundedHTML(source, budget) : markdownToHTML(source, budget, skipped);
    container.appendChild(sanitize(made.html));
    boundNodes(container, budget, skipped);
    nameEmptyLinks(container);
    if (made.stopped) budget.cut = true;
    if (budget.cut) container.appendChild(cutNote(pageText('tooLarge', 'This ticket is too large to show in full here; the rest was cut.'), budget.link));
    return container;
  }

  // ----- rendering --------------------------------------------------------

  function element(tag, className, text) {
    var node = document.createElement(tag);
    if (className) node.className = className;
    if (text !== undefined) node.textContent = text;
    return node;
  }

  function str(value, fallback) {
    return typeof value === 'string' ? value : fallback;
  }

  function attachmentsSection(images) {
    var list = Array.isArray(images) ? images.filter(function (i) {
      return i && typeof i.source === 'string' && acceptableImageSource(i.source);
    }) : [];
    if (list.length === 0) return null;
    var section = element('section', 'attachments');
    section.setAttribute('aria-label', pageText('attachments', 'Attachments'));
    section.appendChild(element('h2', 'section-title', pageText('attachments', 'Attachments')));
    var strip = element('ul', 'attachment-strip');
    list.forEach(function (image) {
      var title = str(image.title, '');
      var item = element('li', 'attachment');
      var img = document.createElement('img');
      img.alt = title;
      routeImage(img, image.source, title);
      item.appendChild(img);
      if (title) item.appendChild(element('span', 'attachment-title', title));
      strip.appendChild(item);
    });
    section.appendChild(strip);
    return section;
  }

  function commentsSection(doc, budget) {
    var comments = Array.isArray(doc.comments) ? doc.comments.filter(function (c) {
      return c && typeof c === 'object';
    }) : [];
    var total = typeof doc.total === 'number' && isFinite(doc.total) ? Math.max(0, Math.floor(doc.total)) : comments.length;
    var partial = doc.partial === true;
    var loading = doc.loading === true;
    var error = typeof doc.error === 'string' && doc.error !== '' ? doc.error : null;

    var section = element('section', 'comments');
    section.setAttribute('aria-label', pageText('comments', 'Comments'));
    var header = element('header', 'comments-header');
    header.appendChild(element('h2', 'section-title', pageText('comments', 'Comments')));
    var count = element('span', 'comment-count');
    count.textContent = comments.length < total
      ? filled('countOf', '%1 of %2', [comments.length, total])
      : String(total);
    header.appendChild(count);
    section.appendChild(header);

    if (comments.length > 0) {
      var list = element('ol', 'comment-list');
      var shown = 0;
      comments.every(function (comment) {
        if (budget.cut || budget.left < COMMENT_ELEMENTS) return false;
        budget.left -= COMMENT_ELEMENTS;
        shown += 1;
        var item = element('li', 'comment');
        if (typeof comment.id === 'number') item.setAttribute('data-comment-id', String(comment.id));
        var meta = element('header', 'comment-meta');
        var author = str(comment.author, pageText('unknownAuthor', 'Unknown author'));
        meta.appendChild(element('span', 'comment-author', author));
        var date = str(comment.date, '');
        if (date) meta.appendChild(element('time', 'comment-date', date));
        // Each comment starts with a heading a screen reader can jump to.
        meta.setAttribute('role', 'heading');
        meta.setAttribute('aria-level', '3');
        meta.setAttribute('aria-label', date ? author + ', ' + date : author);
        item.appendChild(meta);
        item.appendChild(renderBody('comment-body', comment.source, comment.format, budget));
        list.appendChild(item);
        return true;
      });
      section.appendChild(list);
      var left = comments.length - shown;
      if (left > 0) {
        section.appendChild(cutNote(left === 1 ? pageText('oneMoreComment', '1 more comment is not shown.')
          : filled('moreComments', '%1 more comments are not shown.', [thousands(left)]), budget.link));
      }
    } else if (!loading && !error) {
      section.appendChild(element('p', 'empty', total > 0 ? pageText('noCommentsShown', 'No comments shown.') : pageText('noComments', 'No comments yet.')));
    }

    if (loading) {
      var status = element('p', 'status loading');
      status.setAttribute('role', 'status');
      status.appendChild(element('span', 'spinner'));
      status.appendChild(document.createTextNode(comments.length > 0 ? pageText('loadingMore', 'Loading more comments…') : pageText('loading', 'Loading comments…')));
      section.appendChild(status);
    }
    if (error) {
      var failure = element('p', 'status error');
      failure.setAttribute('role', 'alert');
      failure.textContent = error;
      section.appendChild(failure);
    }
    if (partial || error) {
      var more = element('button', 'load-more', error ? pageText('tryAgain', 'Try again') : pageText('showMore', 'Show more comments'));
      more.type = 'button';
      more.disabled = loading;
      // Not disabled after a click: the native side drops a repeated request,
      // and the next document (loading) disables the control.
      more.addEventListener('click', function () {
        post('loadComments', 'loadMore');
      });
      section.appendChild(more);
    }
    return section;
  }

  // The ticket's address in Orvo, for the page's own notes: http(s) only.
  function ticketLink(doc) {
    var link = typeof doc.link === 'string' ? doc.link : '';
    return /^https?:\/\//i.test(link) ? link : null;
  }

  function textLength(doc) {
    var length = str(doc.source, '').length;
    if (Array.isArray(doc.comments)) {
      doc.comments.forEach(function (c) {
        if (c && typeof c.source === 'string') length += c.source.length;
      });
    }
    return length;
  }

  function renderDocument(doc) {
    texts = doc.texts && typeof doc.texts === 'object' && !Array.isArray(doc.texts) ? doc.texts : {};
    var content = document.getElementById('content');
    var page = document.createDocumentFragment();
    var budget = new Budget(textLength(doc), ticketLink(doc));
    var description = element('article', 'description');
    description.setAttribute('aria-label', pageText('description', 'Description'));
    // Heard, not seen: the description's place among the page's headings. Its
    // name is no text of the page, which a copy or the page's text leaves out.
    var heading = element('h2', 'visually-hidden');
    heading.setAttribute('aria-label', pageText('description', 'Description'));
    description.appendChild(heading);
    description.appendChild(renderBody('description-body', str(doc.source, ''), str(doc.format, 'markdown'), budget));
    page.appendChild(description);
    var attachments = attachmentsSection(doc.images);
    if (attachments) page.appendChild(attachments);
    page.appendChild(commentsSection(doc, budget));
    content.replaceChildren(page);
    content.setAttribute('data-rendered', 'ticket');
  }

  var generation = 0;
  window.renderTicket = async function (source, format) {
    var mine = ++generation;
    if (typeof source !== 'string') throw new TypeError('renderTicket: source must be text');
    var doc;
    if (format === 'ticket') {
      doc = JSON.parse(source);
      if (!doc || typeof doc !== 'object' || Array.isArray(doc)) throw new TypeError('renderTicket: not a ticket document');
    } else {
      doc = { source: source, format: typeof format === 'string' ? format : 'markdown', comments: [], total: 0 };
    }
    if (mine !== generation) return false;
    renderDocument(doc);
    return true;
  };

  // ----- user actions -----------------------------------------------------

  function pageImages() {
    var seen = Object.create(null);
    var images = [];
    document.querySelectorAll('#content img[data-kanban-source]').forEach(function (img) {
      var source = img.getAttribute('data-kanban-source');
      if (!source || seen[source]) return;
      seen[source] = true;
      var entry = { source: source };
      var title = img.getAttribute('data-kanban-title');
      if (title) entry.title = title;
      images.push(entry);
    });
    return images;
  }

  function openImage(img) {
    var selected = img.getAttribute('data-kanban-source');
    if (!selected) return;
    post('openImages', { selected: selected, images: pageImages() });
  }

  function imageTarget(event) {
    var target = event.target;
    if (!target || typeof target.closest !== 'function') return null;
    var img = target.closest('img[data-kanban-source]');
    return img && img.closest('#content') ? img : null;
  }

  document.addEventListener('click', function (event) {
    var img = imageTarget(event);
    if (!img) return;
    event.preventDefault(); // an image inside a link opens the viewer, not the link
    openImage(img);
  });

  document.addEventListener('keydown', function (event) {
    if (event.defaultPrevented || event.isComposing) return;
    if (event.ctrlKey || event.altKey || event.metaKey) return;
    var img = imageTarget(event);
    if (img && (event.key === 'Enter' || event.key === ' ')) {
      event.preventDefault();
      openImage(img);
      return;
    }
    if (event.shiftKey || event.repeat) return;
    var key = typeof event.key === 'string' ? event.key.toLowerCase() : '';
    if (key === 'j' || key === 'k') {
      event.preventDefault();
      post('navigateTicket', key === 'j' ? 'down' : 'up');
    }
  });

  connectWebChannel();
})();

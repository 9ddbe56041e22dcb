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
// carries the reference exactly as the page got it.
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

  function kanbanImageURL(source) {
    return 'kanban-image://preview/image?source=' + encodeURIComponent(source);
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
      img.setAttribute('alt', title || fileNameOf(source) || 'Image');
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

  var markdown = null;
  function markdownToHTML(text) {
    if (!markdown) {
      markdown = window.markdownit({ html: false, linkify: true, breaks: true, typographer: false });
    }
    return markdown.render(text);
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

  // Renders one body in its format into a fresh element; sanitising is the
  // last step before the nodes enter the page (the links' names are set on
  // the sanitised nodes, as text).
  function renderBody(className, text, format) {
    var container = element('div', 'markup ' + className);
    var source = typeof text === 'string' ? text : '';
    var html = isRichText(format) ? source : markdownToHTML(source);
    container.appendChild(sanitize(html));
    nameEmptyLinks(container);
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
    section.setAttribute('aria-label', 'Attachments');
    section.appendChild(element('h2', 'section-title', 'Attachments'));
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

  function commentsSection(doc) {
    var comments = Array.isArray(doc.comments) ? doc.comments.filter(function (c) {
      return c && typeof c === 'object';
    }) : [];
    var total = typeof doc.total === 'number' && isFinite(doc.total) ? Math.max(0, Math.floor(doc.total)) : comments.length;
    var partial = doc.partial === true;
    var loading = doc.loading === true;
    var error = typeof doc.error === 'string' && doc.error !== '' ? doc.error : null;

    var section = element('section', 'comments');
    section.setAttribute('aria-label', 'Comments');
    var header = element('header', 'comments-header');
    header.appendChild(element('h2', 'section-title', 'Comments'));
    var count = element('span', 'comment-count');
    count.textContent = comments.length < total
      ? comments.length + ' of ' + total
      : String(total);
    header.appendChild(count);
    section.appendChild(header);

    if (comments.length > 0) {
      var list = element('ol', 'comment-list');
      comments.forEach(function (comment) {
        var item = element('li', 'comment');
        if (typeof comment.id === 'number') item.setAttribute('data-comment-id', String(comment.id));
        var meta = element('header', 'comment-meta');
        var author = str(comment.author, 'Unknown author');
        meta.appendChild(element('span', 'comment-author', author));
        var date = str(comment.date, '');
        if (date) meta.appendChild(element('time', 'comment-date', date));
        // Each comment starts with a heading a screen reader can jump to.
        meta.setAttribute('role', 'heading');
        meta.setAttribute('aria-level', '3');
        meta.setAttribute('aria-label', date ? author + ', ' + date : author);
        item.appendChild(meta);
        item.appendChild(renderBody('comment-body', comment.source, comment.format));
        list.appendChild(item);
      });
      section.appendChild(list);
    } else if (!loading && !error) {
      section.appendChild(element('p', 'empty', total > 0 ? 'No comments shown.' : 'No comments yet.'));
    }

    if (loading) {
      var status = element('p', 'status loading');
      status.setAttribute('role', 'status');
      status.appendChild(element('span', 'spinner'));
      status.appendChild(document.createTextNode(comments.length > 0 ? 'Loading more comments…' : 'Loading comments…'));
      section.appendChild(status);
    }
    if (error) {
      var failure = element('p', 'status error');
      failure.setAttribute('role', 'alert');
      failure.textContent = error;
      section.appendChild(failure);
    }
    if (partial || error) {
      var more = element('button', 'load-more', error ? 'Try again' : 'Show more comments');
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

  function renderDocument(doc) {
    var content = document.getElementById('content');
    var page = document.createDocumentFragment();
    var description = element('article', 'description');
    description.setAttribute('aria-label', 'Description');
    // Heard, not seen: the description's place among the page's headings. Its
    // name is no text of the page, which a copy or the page's text leaves out.
    var heading = element('h2', 'visually-hidden');
    heading.setAttribute('aria-label', 'Description');
    description.appendChild(heading);
    description.appendChild(renderBody('description-body', str(doc.source, ''), str(doc.format, 'markdown')));
    page.appendChild(description);
    var attachments = attachmentsSection(doc.images);
    if (attachments) page.appendChild(attachments);
    page.appendChild(commentsSection(doc));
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

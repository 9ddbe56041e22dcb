import OrvoKanban.Preview

// The preview the warm-up renders once, in no window: importing its module
// loads the web engine.
MarkdownPreview {}

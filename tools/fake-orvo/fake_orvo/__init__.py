"""Stand-in Orvo HTTPS server for tests and demos of Orvo Kanban."""

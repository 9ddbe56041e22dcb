#!/usr/bin/python3
"""Rewrites demo-fixture.json with the generated demo data.

Reads the fixture next to this script, then
- (re)builds backlog 88 "Platform Services": seven statuses, the members of
  backlog 53, 170 tickets and their comments;
- gives backlog 53 the priorities "critical" and "lowest" as well (same tickets,
  statuses, titles and assignees as before);
and writes it back (indent 1, UTF-8). Everything is derived from fixed seeds, so
running it again gives the same file.

    /usr/bin/python3 tools/fake-orvo/make_demo_fixture.py
"""

import copy
import datetime as dt
import html
import json
import random
import re
from pathlib import Path

FIXTURE = Path(__file__).resolve().parent / "demo-fixture.json"

BACKLOG_ID = 88
FIRST_TICKET_ID = 8801
FIRST_ISSUE_NO = 1001
FIRST_COMMENT_ID = 6001
NOW = dt.datetime(2026, 12, 18, 9, 0, tzinfo=dt.timezone.utc)

# Backlog 53: the same tickets, with the two extra priority words in use.
MOBILE_PRIORITIES = {
    1003: "critical", 1025: "critical", 1037: "critical", 1044: "critical",  # were urgent
    1007: "lowest", 1016: "lowest", 1036: "lowest", 1039: "lowest",          # were low
}

STATUSES = [
    ("triage", "Triage", "#64D2FF"),
    ("backlog", "Backlog", "8E8E93"),
    ("todo", "To Do", "#0A84FF"),
    ("in_progress", "In Progress", "FF9F0A"),
    ("in_review", "In Review", "#BF5AF2"),
    ("blocked", "Blocked", "FF453A"),
    ("done", "Done", "#30D158"),
]

TITLES = {
    "triage": [
        "Zürich region failover drill",
        "Ångström unit tests flaky",
        "p99 latency spike on /api/v1/tickets after deploy",
        "Disk pressure alerts on the build runner pool",
        "TLS handshake errors from older Android clients",
        "Intermittent 502s from the edge proxy",
        "Stale session cleanup job silently failing",
        "OOM kills in search-indexer pods",
        "Webhook deliveries retried forever on 410 Gone",
        "Clock skew warnings on São Paulo nodes",
        "Rate limiter counts OPTIONS requests",
        "Queue depth dashboard shows “No data”",
        "🔥 Error rate above 5 % on attachment uploads",
        "Dependency update PRs failing on lockfile drift",
        "Log lines truncated at 16 KiB",
    ],
    "backlog": [
        "Migrate CI runners to ARM64 instances",
        "gRPC health checks for internal services",
        "Evaluate an OpenTelemetry collector for traces",
        "Terraform module for per-tenant Redis",
        "Deprecate the API v0 endpoints",
        "Read replicas for reporting queries",
        "Blue-green deploys for the billing service",
        "Self-service preview environments per pull request",
        "Document the incident response runbook",
        "Structured logging in the notifications worker",
        "Replace hand-rolled retry loops with a shared backoff helper",
        "Move secrets from env files to Vault",
        "SLOs for ticket search",
        "Chaos testing for the message queue",
        "Cost dashboard per Kubernetes namespace",
        "ETag support on ticket list endpoints",
        "Cursor pagination for the audit log API",
        "Bulk ticket update endpoint",
        "OpenAPI schema linting in CI",
        "Generate the TypeScript SDK from the OpenAPI schema",
        "Python SDK: async client",
        "CLI: `orvo tickets export` command",
        "Request ID propagation through all services",
        "PostgreSQL 17 upgrade plan",
        "Partition the events table by month",
        "Archive tickets older than five years to cold storage",
        "IPv6 on the public load balancer",
        "Kraków office VPN split tunnelling",
        "Per-endpoint rate limits for API tokens",
        "Sandbox tenant for SDK integration tests",
        "Feature flag service: percentage rollouts",
        "Reproducible builds for the desktop client",
        "Container image signing",
        "SBOM for every release",
        "Investigate why the nightly export to the analytics warehouse sometimes takes "
        "more than four hours and delays the morning reporting jobs for finance",
        "Nightly restore test for database backups",
        "Webhook signatures v2 (HMAC-SHA256 with timestamp)",
        "Shorter cold start for the thumbnail functions",
        "Tokyo (東京) region capacity plan",
        "Helm chart clean-up: remove unused values",
    ],
    "todo": [
        "Send `Retry-After` with 429 responses",
        "Alert on replication lag above 30 s",
        "Upgrade ingress-nginx to the latest minor release",
        "Pin base images by digest",
        "Cache warm-up job after deploys",
        "Review per-service CPU limits",
        "Split the monorepo CI pipeline into stages",
        "Flaky test quarantine bot",
        "Audit IAM roles with wildcard permissions",
        "Document `board_pagination` totals for API users",
        "Index on tickets.updated_at",
        "PgBouncer for the API connection pool",
        "Rotate the staging database credentials",
        "Tracing spans around ticket search",
        "Health endpoint should report dependency status",
        "Return `deleted_at` for removed comments",
        "Runbook: Redis failover",
        "Move the status page to its own domain",
        "Limit request body size on upload endpoints",
        "Dashboards for webhook delivery latency",
        "Remove the legacy XML export",
        "Brotli for JSON responses",
        "CODEOWNERS for the infrastructure folders",
        "Canary analysis for API deploys",
        "Fix time zone handling in the SLA calculator",
        "Reykjavík edge location latency check",
        "Document the API error codes",
        "Automated dependency updates for the Go services",
        "Retention policy for debug logs",
        "Load test: 10 000 concurrent board viewers",
    ],
    "in_progress": [
        "Kubernetes 1.31 upgrade on production clusters",
        "Zero-downtime migration for ticket positions",
        "Multi-region object storage replication",
        "Token bucket rate limiter in the API gateway",
        "Move the search service to OpenSearch 2",
        "Service mesh mTLS rollout (phase 2)",
        "One logging format across services",
        "Faster CI with a shared build cache",
        "Idempotency keys for POST endpoints",
        "Move cron jobs to Kubernetes CronJobs",
        "Virus scanning for uploaded attachments",
        "Ticket filters with a full query syntax",
        "Encrypt backups with customer-managed keys",
        "Replace the home-grown job queue",
        "Autoscaling for the websocket gateway",
        "Connection leak in the reports worker",
        "New on-call rotation tooling",
        "Docker images below 200 MB",
        "Montréal data residency: storage set-up",
        "Stable ordering for paginated endpoints",
        "Slow query: backlog overview aggregation",
        "Upgrade the Python services to 3.13",
    ],
    "in_review": [
        "Retry budget for outbound webhooks",
        "`X-Request-ID` on every log line",
        "Terraform: tag all resources with a cost centre",
        "Backoff with jitter in the SDK clients",
        "Stricter CORS policy for the public API",
        "Alert routes per team",
        "Prune unused feature flags",
        "Drain nodes gracefully during upgrades",
        "HTTP/2 between edge and origin",
        "Fix N+1 queries in the members endpoint",
        "Document pagination cursors",
        "Audit log export for Kœnig & Söhne",
    ],
    "blocked": [
        "Move DNS to the new provider",
        "Hardware security module for signing keys",
        "Private network links for enterprise customers",
        "Upgrade Kafka to 3.8",
        "Decommission the Frankfurt data centre",
        "Access review automation for the compliance audit",
    ],
    "done": [
        "HTTP keep-alive in the SDKs",
        "Rotate the production TLS certificates",
        "Build artefacts in object storage",
        "Readiness probes on all deployments",
        "Fix memory leak in the websocket gateway",
        "PostgreSQL 16 upgrade",
        "Rate limit sign-in attempts",
        "Timeouts on internal service calls",
        "Publish the OpenAPI schema with every release",
        "Error reporting for background workers",
        "Remove the unused GraphQL prototype",
        "`backlog_id` filter on the tickets endpoint",
        "Escalation policies for on-call",
        "Kubernetes 1.30 upgrade on staging",
        "Static assets behind the CDN",
        "Nightly dependency audit",
        "Deploys in under 10 minutes",
        "Write the on-call handbook",
        "Automate the staging database refresh",
        "Fix double-sent notification emails",
        "Compress API responses over 1 KiB",
        "ETag on the backlog list",
        "Log sampling for noisy debug endpoints",
        "Local development with Tilt instead of Compose",
        "Replace the bastion host with session manager access",
        "CI: tests in parallel shards",
        "Zürich data centre network cut-over",
        "Uptime checks from three continents",
        "Fix off-by-one in ticket position reordering",
        "Opaque comment cursors",
        "Hash API tokens at rest",
        "Enforce 2FA for admin accounts",
        "Purge soft-deleted tickets after 30 days",
        "Upgrade the Node.js services to 22 LTS",
        "Kill switch for the recommendation engine",
        "Terraform state in a remote backend",
        "Remove hard-coded region names",
        "Docs: signing in with the auth cookie",
        "Fix flaky `test_board_pagination`",
        "Daily cost anomaly alert",
        "Per-tenant encryption keys (phase 1)",
        "Point-in-time recovery for backups",
        "JSON access logs on the edge proxy",
        "Put the wiki behind single sign-on",
        "Dashboards as code",
    ],
}
STATUS_COUNTS = {"triage": 15, "backlog": 40, "todo": 30, "in_progress": 22,
                 "in_review": 12, "blocked": 6, "done": 45}

PRIORITY_WEIGHTS = {
    "triage": {"critical": 4, "high": 5, "medium": 3, "low": 2, "lowest": 0, "none": 3},
    "backlog": {"critical": 1, "high": 6, "medium": 14, "low": 10, "lowest": 6, "none": 3},
    "todo": {"critical": 2, "high": 8, "medium": 12, "low": 5, "lowest": 2, "none": 1},
    "in_progress": {"critical": 3, "high": 8, "medium": 8, "low": 2, "lowest": 1, "none": 0},
    "in_review": {"critical": 1, "high": 4, "medium": 5, "low": 2, "lowest": 0, "none": 0},
    "blocked": {"critical": 2, "high": 2, "medium": 1, "low": 1, "lowest": 0, "none": 0},
    "done": {"critical": 1, "high": 12, "medium": 16, "low": 8, "lowest": 4, "none": 2},
}

# Per status: (share with an assignee, share with a due date).
ASSIGNED_AND_DUE = {"triage": (0.3, 0.3), "backlog": (0.45, 0.35), "todo": (0.8, 0.55),
                    "in_progress": (1.0, 0.7), "in_review": (1.0, 0.6), "blocked": (0.85, 0.7),
                    "done": (0.9, 0.45)}

# Comment threads with a fixed length, so the demo shows long and paged threads.
FIXED_COMMENT_COUNTS = {
    "Zürich region failover drill": 30,
    "Kubernetes 1.31 upgrade on production clusters": 23,
    "Ångström unit tests flaky": 12,
    "Fix memory leak in the websocket gateway": 11,
    "Move DNS to the new provider": 10,
    "Token bucket rate limiter in the API gateway": 17,
}

ATTACHMENTS = {
    "p99 latency spike on /api/v1/tickets after deploy":
        [("p99-latency.png", "image/png", 640, 360, 48213)],
    "Zürich region failover drill":
        [("failover-timeline.png", "image/png", 1200, 500, 91544),
         ("zurich-racks.jpg", "image/jpeg", 800, 600, 130077)],
    "Multi-region object storage replication":
        [("replication-topology.png", "image/png", 960, 540, 64000)],
    "Fix memory leak in the websocket gateway":
        [("heap-before.png", "image/png", 800, 400, 52110),
         ("heap-after.png", "image/png", 800, 400, 49876),
         ("grafana-week.jpg", "image/jpeg", 1280, 720, 204800)],
    "Cost dashboard per Kubernetes namespace":
        [("cost-mockup.png", "image/png", 1024, 640, 77777)],
}

SERVICES = ["api-gateway", "ticket-service", "search-indexer", "notifications", "webhooks",
            "billing", "reports-worker", "websocket-gateway", "auth", "attachments"]

COMMENTS = [
    "Picking this up today.",
    "I can reproduce it on staging with `make load-test RPS=400`.",
    "Not seeing this on production, only in the eu-central canary.",
    "Draft PR is up, feedback welcome before I add tests.",
    "Added the dashboard link to the description.",
    "Can we get this in before the **January freeze**?",
    "Agreed with the plan. One request: keep the old endpoint for one more release.",
    "Root cause: the connection pool was sized for the old node type.",
    "Metrics after the change:\n\n- p50: 38 ms → 31 ms\n- p99: 420 ms → 180 ms\n- error rate unchanged",
    "Rolled out to 10 % of traffic, watching the error budget.",
    "Rolled back, the canary showed a 2 % increase in 5xx.",
    "Moving this to the next sprint, the upgrade window is full.",
    "Security review done, no findings. ✅",
    "Runbook updated: [Platform runbooks](https://wiki.orvo.example/platform/runbooks)",
    "This also affects the `reports-worker`, same library version.",
    "Is there a ticket for the client side of this?",
    "Pairing with Kenji on the Terraform part tomorrow morning.",
    "Heads-up: this needs a maintenance window for the database part.",
    "Change request approved for Thursday 22:00 UTC.",
    "Staging is green. Production deploy scheduled.",
    "Done on staging, production next week.",
    "The alert fired again at 03:12, same pattern as Tuesday.",
    "I'd rather not add another config flag. Can we derive it from the region?",
    "Good catch, fixed in the latest push.",
    "Tests were flaky because of the shared fixture clock. Now frozen per test.",
    "Benchmarks attached below, the new version is about *20 % faster*.",
    "Vendor says the fix ships in their next release, no date yet.",
    "Blocked on the contract renewal, procurement is on it.",
    "Could someone from the API team review the schema changes?",
    "LGTM 👍",
    "Merged. Thanks everyone!",
    "Customer confirmed the issue is gone.",
    "Let's add a regression test before closing this.",
    "Les journaux de Lyon montrent la même erreur, je regarde ça demain.",
    "Größere Pakete werden weiterhin abgeschnitten, siehe Log von Freitag.",
    "Docs updated: [API changelog](https://docs.orvo.example/api/changelog)",
    "Reminder: the old certificates expire on **2027-01-31**.",
    "Cost estimate: roughly 340 € per month for the extra nodes.",
    "Discussed in the platform sync. Decision: go with option B.",
    "I split the remaining work into three smaller tickets.",
    "Numbers from the drill:\n\n- failover: 4 min 12 s\n- DNS propagation: 90 s\n- no data loss",
    "Could this be the same issue as the one in the Tokyo region last month?",
    "On-call handover note added to the rota.",
    "The migration script is idempotent now, safe to re-run.",
    "Postmortem draft: [INC-2291](https://wiki.orvo.example/incidents/2291)",
    "Still waiting for the firewall change on the partner side.",
    "Lowered the priority, the workaround is good enough for now.",
    "Raised the priority: two enterprise customers hit this today.",
]

DESCRIPTION_SHARE = 0.85


# --- small helpers -----------------------------------------------------------------

# Mobile tickets that carry screenshots, and an image written in the description.
MOBILE_IMAGES = {
    1001: ([("offline-badge.png", 960, 600), ("sync-flow.jpg", 1600, 1000)],
           "![Pending badge on a draft](/files/offline-badge.png?w=960&h=600)"),
    1025: ([("crash-report.png", 1280, 720)], None),
}


def stamp(moment):
    return moment.strftime("%Y-%m-%dT%H:%M:00Z")


def inline_html(text):
    out = html.escape(text)
    out = re.sub(r"`([^`]+)`", r"<code>\1</code>", out)
    out = re.sub(r"\*\*([^*]+)\*\*", r"<strong>\1</strong>", out)
    out = re.sub(r"\*([^*]+)\*", r"<em>\1</em>", out)
    return re.sub(r"\[([^\]]+)\]\(([^)]+)\)", r'<a href="\2">\1</a>', out)


def markdown_html(text):
    """Enough Markdown for the comment bodies above: paragraphs, lists, inline marks."""
    blocks = []
    for block in text.split("\n\n"):
        lines = block.split("\n")
        if all(line.startswith("- ") for line in lines):
            blocks.append("<ul>" + "".join(f"<li>{inline_html(line[2:])}</li>" for line in lines) + "</ul>")
        else:
            blocks.append("<p>" + "<br>\n".join(inline_html(line) for line in lines) + "</p>")
    return "\n".join(blocks)


def weighted(rng, weights):
    keys = [k for k, w in weights.items() if w > 0]
    return rng.choices(keys, weights=[weights[k] for k in keys])[0]


# --- descriptions ------------------------------------------------------------------

ZURICH_DESCRIPTION = """\
## Goal

Prove that **all customer traffic** can move from `eu-central-2` (Zürich) to
`eu-west-1` within the 15-minute target, and back again, without data loss.

## Plan

| Step | Owner | Expected |
|---|---|---|
| Freeze deploys | Platform | 09:00 UTC |
| Promote replicas in `eu-west-1` | Database | < 2 min |
| Switch DNS weights to 0 / 100 | Networking | < 90 s |
| Run the smoke suite | QA | all green |
| Fail back | Platform | before 12:00 UTC |

## Checklist

- [x] Announce the drill in #status two days ahead
- [x] Confirm replication lag is below 5 s
- [ ] Dry run on staging
- [ ] Collect timings for the postmortem

> The last drill (June) took 22 minutes because the cache warm-up was manual.

```sh
./drill.sh --from eu-central-2 --to eu-west-1 --dry-run
```

Links: [failover runbook](https://wiki.orvo.example/platform/failover),
[June report](https://wiki.orvo.example/incidents/drill-2026-06).
"""


def description(rng, title, status, service):
    if title == "Zürich region failover drill":
        return ZURICH_DESCRIPTION
    if rng.random() > DESCRIPTION_SHARE:
        return None
    flag = re.sub(r"[^a-z0-9]+", "_", title.lower()).strip("_")[:28].strip("_")
    # Bug-report shapes for triage, work-item shapes for the rest.
    kind = rng.choice([0, 1, 1, 4] if status == "triage" else [2, 3, 4, 5, 6])
    if kind == 0:
        return (f"## Context\n\n{title}. Seen in `{service}` since the last deploy.\n\n"
                "## Acceptance criteria\n\n"
                "- Alert thresholds agreed with the owning team\n"
                "- Covered by an automated test\n"
                "- Runbook updated\n")
    if kind == 1:
        return (f"## Problem\n\n{title}.\n\n"
                "### Steps to reproduce\n\n"
                f"1. Deploy `{service}` to staging\n"
                "2. Run the load profile `steady-200rps`\n"
                "3. Watch the error panel for 10 minutes\n\n"
                "### Expected\n\nNo errors and stable latency.\n\n"
                "### Actual\n\nErrors every few minutes, see the logs:\n\n"
                "```\n"
                f"{service}  WARN  upstream timed out after 30000 ms (attempt 3/3)\n"
                f"{service}  ERROR request failed: 504 Gateway Timeout\n"
                "```\n")
    if kind == 2:
        return (f"{title}.\n\n"
                "### Tasks\n\n"
                "- [x] Write the design note\n"
                "- [ ] Implement behind a feature flag\n"
                "- [ ] Roll out to staging\n"
                "- [ ] Roll out to production\n\n"
                f"Feature flag: `{flag}`\n")
    if kind == 3:
        return (f"## Why\n\n{title}: part of this quarter's reliability goals, fewer pages "
                f"for on-call and `{service}` within its *error budget*.\n\n"
                "## Options\n\n"
                "| Option | Effort | Risk |\n|---|---|---|\n"
                "| A: patch in place | S | medium |\n"
                "| B: replace the component | L | low |\n\n"
                "Leaning towards **B**. See the "
                f"[design doc](https://wiki.orvo.example/platform/{flag.replace('_', '-')}).\n")
    if kind == 4:
        return (f"{title}.\n\n"
                "> Requested in the last platform review.\n\n"
                "### Notes\n\n"
                f"- Affects `{service}` and its clients\n"
                "- Needs a changelog entry\n"
                "- Coordinate the rollout with support\n")
    if kind == 5:
        return (f"## Summary\n\n{title}.\n\n"
                "## Config\n\n"
                "```yaml\n"
                f"service: {service}\n"
                "replicas: 3\n"
                "resources:\n"
                "  limits: {cpu: 500m, memory: 512Mi}\n"
                "```\n\n"
                "Please ping **#platform** before merging.\n")
    return f"{title}. Details in the linked incident; this ticket tracks the follow-up work.\n"


# --- building --------------------------------------------------------------------------

def build_board(mobile_board):
    rng = random.Random(880088)
    members = copy.deepcopy(mobile_board["backlog"]["members"])
    names = {m["user_id"]: m["user_name"] for m in members}
    member_ids = [m["user_id"] for m in members]
    # The demo user gets a larger share, so "assigned to me" has something to show.
    assignee_weights = [3 if uid == 7 else 2 for uid in member_ids]

    rows = []
    for key, _, _ in STATUSES:
        titles = TITLES[key]
        assert len(titles) == STATUS_COUNTS[key], (key, len(titles))
        rows.extend((key, title) for title in titles)
    assert len({title for _, title in rows}) == len(rows) == 170

    # Board order: statuses interleaved; the list is written in position order.
    rng.shuffle(rows)
    # Issue numbers follow creation: done work is older, triage the newest.
    age = {key: i for i, (key, _, _) in enumerate(reversed(STATUSES))}
    creation = sorted(range(len(rows)), key=lambda i: age[rows[i][0]] * 1.5 + rng.random() * 4)
    number = {row: n for n, row in enumerate(creation)}

    tickets, comments = [], {}
    comment_id = FIRST_COMMENT_ID
    for index, (status, title) in enumerate(rows):
        n = number[index]
        ticket_id = FIRST_TICKET_ID + n
        service = rng.choice(SERVICES)
        assigned_share, due_share = ASSIGNED_AND_DUE[status]
        assignee = rng.choices(member_ids, weights=assignee_weights)[0] if rng.random() < assigned_share else None

        if status == "done":
            updated = NOW - dt.timedelta(minutes=rng.randrange(2 * 24 * 60, 47 * 24 * 60))
        elif status == "triage":
            updated = NOW - dt.timedelta(minutes=rng.randrange(10, 8 * 24 * 60))
        else:
            updated = NOW - dt.timedelta(minutes=rng.randrange(30, 30 * 24 * 60))

        due = None
        if rng.random() < due_share:
            if status == "done":
                due = (updated + dt.timedelta(days=rng.randrange(-10, 6))).date()
            elif status in ("in_progress", "blocked") and rng.random() < 0.35:
                due = (NOW - dt.timedelta(days=rng.randrange(1, 12))).date()  # overdue
            else:
                due = (NOW + dt.timedelta(days=rng.randrange(3, 130))).date()

        progress = None
        roll = rng.random()
        if status == "in_progress" and roll < 0.75:
            progress = rng.randrange(5, 96, 5)
        elif status == "in_review" and roll < 0.6:
            progress = rng.choice([80, 90, 95, 100])
        elif status == "blocked" and roll < 0.5:
            progress = rng.randrange(20, 65, 5)
        elif status == "done" and roll < 0.4:
            progress = 100
        elif status == "todo" and roll < 0.15:
            progress = 0

        priority = weighted(rng, PRIORITY_WEIGHTS[status])
        text = description(rng, title, status, service)

        attachments = []
        for j, (name, mime, w, h, size) in enumerate(ATTACHMENTS.get(title, [])):
            attachments.append({
                "id": ticket_id * 10 + j + 1,
                "file_name": name,
                "content_type": mime,
                "byte_size": size,
                "url": f"/files/{name}?w={w}&h={h}&bytes={size}",
                "deleted_at": None,
            })

        count = FIXED_COMMENT_COUNTS.get(title)
        if count is None:
            count = rng.choices([0, rng.randrange(1, 4), rng.randrange(4, 10), rng.randrange(10, 16)],
                                weights=[36, 38, 18, 8])[0]
        if count:
            thread = []
            moment = updated - dt.timedelta(minutes=rng.randrange(0, 90))
            bodies = rng.sample(COMMENTS, count)
            people = member_ids + ([assignee] * 3 if assignee else [])
            for body in bodies:  # newest first
                created = stamp(moment)
                edited = created
                deleted_at = None
                if rng.random() < 0.04:
                    deleted_at = edited = stamp(moment + dt.timedelta(minutes=rng.randrange(2, 120)))
                    body = ""
                elif rng.random() < 0.08:
                    edited = stamp(moment + dt.timedelta(minutes=rng.randrange(1, 45)))
                thread.append({
                    "id": 0,  # numbered below, oldest first
                    "author_id": rng.choice(people),
                    "body": body,
                    "body_format": "markdown",
                    "body_html": markdown_html(body) if body else "",
                    "created_at": created,
                    "updated_at": edited,
                    "deleted_at": deleted_at,
                })
                moment -= dt.timedelta(minutes=rng.randrange(7, 26 * 60))
            comments[str(ticket_id)] = thread

        tickets.append({
            "id": ticket_id,
            "backlog_id": BACKLOG_ID,
            "title": title,
            "status": status,
            "issue_key": f"PLT-{FIRST_ISSUE_NO + n}",
            "priority": priority,
            "assignee_id": assignee,
            "assignee_name": names.get(assignee),
            "due_date": due.isoformat() if due else None,
            "progress": progress,
            "updated_at": stamp(updated),
            "attachment_count": len(attachments),
            "attachments": attachments,
            "description": text,
            "description_format": "markdown",
            "position": index + 1,
        })

    # Comment ids grow with time across the whole board.
    everything = sorted((c["created_at"], int(tid), -k, c)
                        for tid, thread in comments.items() for k, c in enumerate(thread))
    for offset, (_, _, _, c) in enumerate(everything):
        c["id"] = comment_id + offset
    # Comments keyed in ticket id order.
    comments = {key: comments[key] for key in sorted(comments, key=int)}

    board = {
        "backlog": {
            "id": BACKLOG_ID,
            "name": "Platform Services",
            "ticket_statuses": [{"key": key, "name": name, "color": color, "position": i + 1}
                                for i, (key, name, color) in enumerate(STATUSES)],
            "members": members,
        },
        "tickets": tickets,
    }
    return board, comments


def main():
    data = json.loads(FIXTURE.read_text(encoding="utf-8"))
    boards, comments = data["boards"], data["comments"]

    mobile = boards["53"]
    for ticket in mobile["tickets"]:
        if ticket["id"] in MOBILE_PRIORITIES:
            ticket["priority"] = MOBILE_PRIORITIES[ticket["id"]]
        if ticket["id"] in MOBILE_IMAGES:
            files, inline = MOBILE_IMAGES[ticket["id"]]
            ticket["attachments"] = [{
                "id": ticket["id"] * 10 + j + 1,
                "file_name": name,
                "content_type": "image/png" if name.endswith(".png") else "image/jpeg",
                "byte_size": None,
                "url": f"/files/{name}?w={w}&h={h}",
                "deleted_at": None,
            } for j, (name, w, h) in enumerate(files)]
            ticket["attachment_count"] = len(files)
            if inline and inline not in ticket["description"]:
                ticket["description"] = ticket["description"].rstrip("\n") + "\n\n" + inline + "\n"

    # Drop what an earlier run made, then make it again.
    old = boards.pop(str(BACKLOG_ID), None)
    for ticket in (old or {}).get("tickets", []):
        comments.pop(str(ticket["id"]), None)
    data["backlogs"] = [b for b in data["backlogs"] if b["id"] != BACKLOG_ID]

    board, new_comments = build_board(mobile)
    taken_tickets = {t["id"] for b in boards.values() for t in b["tickets"]}
    taken_comments = {c["id"] for thread in comments.values() for c in thread}
    assert not taken_tickets & {t["id"] for t in board["tickets"]}
    assert not taken_comments & {c["id"] for thread in new_comments.values() for c in thread}
    priorities = {t["priority"] for t in board["tickets"]}
    assert priorities >= {"critical", "high", "medium", "low", "lowest", "none"}, priorities

    boards[str(BACKLOG_ID)] = board
    comments.update(new_comments)

    summary = {
        "id": BACKLOG_ID,
        "name": "Platform Services",
        "description": "APIs, infrastructure and developer tooling.",
        "project_name": "Core Platform",
        "ticket_count": len(board["tickets"]),
        "can_view": True,
    }
    # Its own project group, just ahead of the "Platform" backlogs (and on the first page).
    at = next((i for i, b in enumerate(data["backlogs"]) if b.get("project_name") == "Platform"),
              len(data["backlogs"]))
    data["backlogs"].insert(at, summary)

    FIXTURE.write_text(json.dumps(data, indent=1, ensure_ascii=False) + "\n", encoding="utf-8")


if __name__ == "__main__":
    main()

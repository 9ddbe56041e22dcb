#pragma once

enum class BoardDirection { Up, Down, Left, Right };

document.querySelector('h1').textContent += ' (script ran)';
